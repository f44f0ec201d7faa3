/*
 * Locks an image and changes pieces of it, undoing a write that fails. change_in_place takes no
 * lock itself, so the caller must hold one around it. It reads the old bytes of all pieces before
 * it writes the first, and puts them back by the same write and sync.
 */
#include "shared_image.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "io.h"

namespace didi {
namespace {

// Returns 0 or an errno value; EWOULDBLOCK means the lock is held elsewhere, the one case
// lock_image waits on.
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

bool reserve(int fd, const Piece& piece, int* error) {
  // posix_fallocate refuses a length of 0 with EINVAL, so an empty piece is skipped.
  if (piece.count == 0) return true;
  int failed = posix_fallocate(fd, static_cast<off_t>(piece.at), piece.count);
  if (failed == 0 || failed == EOPNOTSUPP) return true;
  *error = failed;
  return false;
}

// Writes each piece's bytes from data, one after another; true if all went.
bool write_pieces(int fd, const Piece* pieces, size_t count, const uint8_t* const* data) {
  for (size_t i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    if (write_all(fd, data[i], piece.count, static_cast<off_t>(piece.at)) != piece.count)
      return false;
  }
  return fdatasync(fd) == 0;
}

void say_waiting(const char* program) {
  static const char waiting[] = ": waiting for another program to release the memory image\n";
  write_all(STDERR_FILENO, program, strlen(program));
  write_all(STDERR_FILENO, waiting, sizeof waiting - 1);
}

}  // namespace

LockResult lock_image(int fd, int how, const char* program) {
  int error = try_lock(fd, how);
  if (error == 0) return lock_taken;
  if (error != EWOULDBLOCK) return lock_failed;
  say_waiting(program);
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  do {
    pause_a_little();
    error = try_lock(fd, how);
    if (error == 0) return lock_taken;
    if (error != EWOULDBLOCK) return lock_failed;
    // Whole seconds are compared: from 10.9 to 11.0 counts as one.
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while (now.tv_sec - start.tv_sec < lock_wait_seconds);
  return lock_timed_out;
}

void unlock_image(int fd) {
  flock(fd, LOCK_UN);
}

// After a rename over path, fd still refers to the old inode, so device and inode are compared; a
// failed stat counts as not named.
bool still_named(int fd, const char* path) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

Change change_in_place(int fd, bool is_file, const Piece* pieces, size_t count, uint8_t* old) {
  // Early returns keep restored true, since no piece has been written yet.
  Change change = {0, true};
  const uint8_t* old_of[max_pieces];
  const uint8_t* new_of[max_pieces];
  if (count > max_pieces) {
    change.error = EINVAL;
    return change;
  }
  uint8_t* keep = old;
  for (size_t i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    if (is_file && !reserve(fd, piece, &change.error)) return change;
    errno = 0;
    if (read_all(fd, keep, piece.count, static_cast<off_t>(piece.at)) != piece.count) {
      change.error = errno != 0 ? errno : EIO;
      return change;
    }
    old_of[i] = keep;
    new_of[i] = piece.bytes;
    // old must hold the sum of the counts: pieces of 5 and 3 bytes fill old[0..4] and old[5..7].
    keep += piece.count;
  }
  errno = 0;
  if (write_pieces(fd, pieces, count, new_of)) return change;
  // Taken before the old bytes go back, as that may change errno.
  change.error = errno != 0 ? errno : EIO;
  change.restored = write_pieces(fd, pieces, count, old_of);
  return change;
}

}  // namespace didi
