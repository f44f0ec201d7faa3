#include "shared_image.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "format.h"
#include "whole_io.h"

namespace didi {
namespace {

// 0 once locked, else the error; EWOULDBLOCK means that someone else holds a conflicting lock.
int try_lock(int fd, int how) {
  while (flock(fd, how | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// flock has no time limit of its own, and a timer's signal would cut short
// other calls as well: the lock is tried again every 20 ms instead, which a
// waiting user does not notice.
void pause_a_little() {
  struct timespec step = {0, 20 * 1000 * 1000};
  nanosleep(&step, nullptr);
}

// The same, cut short while wake is readable.
bool woken_in_a_little(int wake) {
  struct pollfd p = {wake, POLLIN, 0};
  return poll(&p, 1, 20) > 0;
}

enum FlockResult { flocked, flock_failed, flock_timed_out, flock_interrupted };

FlockResult flock_waiting(int fd, int how, void (*say_waiting)(), int (*wake_fd)()) {
  int error = try_lock(fd, how);
  if (error == 0) return flocked;
  if (error != EWOULDBLOCK) return flock_failed;
  say_waiting();
  int wake = wake_fd != nullptr ? wake_fd() : -1;
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    if (wake < 0) pause_a_little();
    if (wake >= 0 && woken_in_a_little(wake)) return flock_interrupted;
    error = try_lock(fd, how);
    if (error == 0) return flocked;
    if (error != EWOULDBLOCK) return flock_failed;
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while (now.tv_sec - start.tv_sec < lock_wait_seconds);
  return flock_timed_out;
}

}  // namespace

int reserve_pieces(int fd, const Piece* pieces, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].count == 0) continue;
    int failed = posix_fallocate(fd, static_cast<off_t>(pieces[i].at.value), pieces[i].count);
    if (failed != 0 && failed != EOPNOTSUPP) return failed;
  }
  return 0;
}

bool write_and_sync(int fd, const Piece* pieces, size_t count) {
  errno = 0;
  for (size_t i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    if (write_all(fd, piece.bytes, piece.count, static_cast<off_t>(piece.at.value)) !=
        piece.count) {
      if (errno == 0) errno = EIO;
      return false;
    }
  }
  if (fdatasync(fd) == 0) return true;
  if (errno == 0) errno = EIO;
  return false;
}

bool still_named(int fd, const char* path) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

ImageLock lock_image(int fd, const char* path, int how, void (*say_waiting)(), int (*wake_fd)()) {
  ImageLock lock = {image_lock_failed, 0};
  FlockResult locked = flock_waiting(fd, how, say_waiting, wake_fd);
  if (locked == flock_timed_out) lock.result = image_lock_timed_out;
  if (locked == flock_interrupted) lock.result = image_lock_interrupted;
  if (locked != flocked) return lock;
  if (!still_named(fd, path)) {
    unlock_image(fd);
    lock.result = image_replaced;
    return lock;
  }
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) {
    int error = errno;
    unlock_image(fd);
    errno = error;
    return lock;
  }
  lock.result = image_locked;
  lock.size = static_cast<uint64_t>(end);
  return lock;
}

void unlock_image(int fd) {
  flock(fd, LOCK_UN);
}

const char* not_an_image(uint64_t size) {
  if (size == 0) return "it is empty: a memory image holds the machine's memory from address 0 on";
  if (size > format::scan_start) return nullptr;
  static char reason[160];
  snprintf(reason, sizeof reason,
           "it is %llu bytes: it ends before the scan window 0x%lX..0x%lX, where memory files "
           "are looked for",
           static_cast<unsigned long long>(size), static_cast<unsigned long>(format::scan_start),
           static_cast<unsigned long>(format::scan_end - 1));
  return reason;
}

}  // namespace didi
