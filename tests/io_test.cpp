// Whole reads and writes: they go on after a short transfer, and stop at the
// end of a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "process.h"
#include "whole_io.h"

namespace {

TEST(ReadAll, StopsAtTheEndOfAShortFile) {
  process::TempDir dir;
  process::write_file(dir.path("short"), "0123456789");
  int fd = open(dir.path("short").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char bytes[100];
  alarm(5);  // a read that takes its 0 bytes for a pause would never end
  EXPECT_EQ(didi::read_all(fd, bytes, sizeof bytes, 0), 10u);
  EXPECT_EQ(std::string(bytes, 10), "0123456789");
  EXPECT_EQ(didi::read_all(fd, bytes, sizeof bytes, 10), 0u);
  alarm(0);
  close(fd);
}

}  // namespace
