// The memory image as didi and didi-image both change it: a protocol between
// the two programs, written once here for both. A change holds the image's
// exclusive lock (flock), made sure the path still names the file opened; a
// reader holds the shared lock only while it reads. A change in place is all or nothing
// (transaction.h): its bytes are reserved first, the old ones kept, the new ones written and
// synced; if any of that fails the old bytes go back and are synced.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/file.h>

namespace didi {

// How long a program waits for another to let the lock go.
const int lock_wait_seconds = 10;

enum ImageLockResult {
  image_locked,            // the lock is held; size is the image's
  image_lock_failed,       // errno says why; no lock is held
  image_lock_timed_out,    // another program kept the lock past lock_wait_seconds
  image_replaced,          // path names another file now; the lock taken was undone
  image_lock_interrupted,  // a signal a user sent ended the wait (wake_fd); no lock is held
};

struct ImageLock {
  ImageLockResult result;
  uint64_t size;  // a file's length, or a block device's
};

// Holds the image that fd was opened on from path: takes its lock (LOCK_EX
// to change it, LOCK_SH to read it), made sure path still names that file
// and not one made anew in its place, and reads its size. When another
// program holds the lock, calls say_waiting once, then waits at most
// lock_wait_seconds; interrupted calls are made again. wake_fd, where
// given, is called once the wait begins: the wait ends while the
// descriptor it gives is readable.
ImageLock lock_image(int fd, const char* path, int how, void (*say_waiting)(),
                     int (*wake_fd)() = nullptr);

// Why a file of size bytes is no memory image, or nullptr when it may be
// one: it is empty, or it ends before the scan window and so holds no memory
// file. Both programs refuse such a file at once, as the page does, with its
// words. The text stays until the next call.
const char* not_an_image(uint64_t size);

// Unlocks the image; nothing if it is not locked.
void unlock_image(int fd);

// Whether path still names the file that fd was opened on, and not one made
// anew in its place.
bool still_named(int fd, const char* path);

// The most pieces one change writes (didi's string may wrap within its
// segment: two runs).
const size_t max_pieces = 2;

// A place in an image file: its byte number.
struct ImageOffset {
  uint64_t value;
};

// count bytes at a place (Place: an ImageOffset, or a machine's linear
// address).
template <typename Place>
struct Span {
  Place at;
  const uint8_t* bytes;
  uint32_t count;
};

// Bytes to write at an offset of the image.
typedef Span<ImageOffset> Piece;

// Reserves the pieces' bytes in a regular file, so that a full disk fails
// before a byte moves (a file system that cannot reserve is let be); 0 or
// the error.
int reserve_pieces(int fd, const Piece* pieces, size_t count);

// Writes every piece's bytes and syncs them; false on an error, which errno
// names (EIO where the system named none).
bool write_and_sync(int fd, const Piece* pieces, size_t count);

}  // namespace didi
