// The memory image as didi and didi-image both change it: a protocol between
// the two programs. A change holds the image's exclusive lock (flock), made
// sure the path still names the file opened; a reader holds the shared lock
// only while it reads. A change in place is all or nothing: its bytes are
// reserved first, the old ones kept, the new ones written and synced; if any
// of that fails the old bytes go back and are synced.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/file.h>

namespace didi {

// How long a program waits for another to let the lock go.
const int lock_wait_seconds = 10;

enum LockResult { lock_taken, lock_failed, lock_timed_out };

// Takes the lock (LOCK_EX or LOCK_SH) on fd. When another program holds it,
// says "PROGRAM: waiting for another program to release the memory image"
// on standard error once, then waits at most lock_wait_seconds; interrupted
// calls are made again. On lock_failed, errno says why.
LockResult lock_image(int fd, int how, const char* program);
void unlock_image(int fd);

// Whether path still names the file that fd was opened on, and not one made
// anew in its place.
bool still_named(int fd, const char* path);

// The most pieces one change writes (didi's string may wrap within its
// segment: two runs).
const size_t max_pieces = 2;

// Bytes to write at an offset of the image.
struct Piece {
  uint64_t at;
  const uint8_t* bytes;
  uint32_t count;
};

struct Change {
  int error;      // 0 when the change is on storage; else the first failure
  bool restored;  // false when the old bytes could not be put back and synced
};

// Writes at most max_pieces pieces in place, all or nothing; old must have
// room for all of their bytes. is_file: a regular file, whose bytes are reserved first (a
// block device has all of its own).
Change change_in_place(int fd, bool is_file, const Piece* pieces, size_t count, uint8_t* old);

}  // namespace didi
