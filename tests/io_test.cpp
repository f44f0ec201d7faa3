// Whole reads and writes: they go on after a short transfer, and stop at the
// end of a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ending_signals.h"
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

// The set blocked while memory is taken holds every signal that ends a
// program, and nothing else.
TEST(EndingSignals, TheSetIsTheList) {
  static bool listed[NSIG];
  didi::for_each_ending_signal([](int signal_number) { listed[signal_number] = true; });
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number == 32 || signal_number == 33) continue;  // glibc's own
    EXPECT_EQ(sigismember(&didi::ending_set(), signal_number) == 1, listed[signal_number])
        << signal_number;
  }
}

}  // namespace
