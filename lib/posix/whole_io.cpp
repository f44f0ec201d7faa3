#include "whole_io.h"

#include <errno.h>
#include <unistd.h>

namespace didi {
namespace {

// Repeats transfer until count bytes have moved, the end of the file is
// reached (a transfer of 0) or an error other than EINTR comes.
template <typename Transfer>
size_t all_of(Transfer transfer, size_t count) {
  size_t moved = 0;
  while (moved < count) {
    ssize_t done = transfer(moved);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    moved += static_cast<size_t>(done);
  }
  return moved;
}

}  // namespace

size_t read_all(int fd, void* bytes, size_t count, off_t offset) {
  char* at = static_cast<char*>(bytes);
  return all_of(
      [&](size_t moved) {
        return pread(fd, at + moved, count - moved, offset + static_cast<off_t>(moved));
      },
      count);
}

size_t write_all(int fd, const void* bytes, size_t count, off_t offset) {
  const char* at = static_cast<const char*>(bytes);
  return all_of(
      [&](size_t moved) {
        return pwrite(fd, at + moved, count - moved, offset + static_cast<off_t>(moved));
      },
      count);
}

bool write_all(int fd, const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  return all_of([&](size_t moved) { return write(fd, at + moved, count - moved); }, count) == count;
}

}  // namespace didi
