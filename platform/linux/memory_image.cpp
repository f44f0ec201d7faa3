// Real-mode memory backed by an image file or block device: byte k of it is
// linear address k. The stretch the program can reach is read once, at the
// start, so a later read error or a truncated image cannot kill the run. The
// one copy goes back under the image's lock, only if the memory file is still
// as it was found, and all or nothing (shared_image.h), with the signals
// that would end the program blocked until it is settled.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commit.h"
#include "failure.h"
#include "found_block.h"
#include "memory_backend.h"
#include "memory_taken.h"
#include "memory_view.h"
#include "outcome.h"
#include "save.h"
#include "shared_image.h"
#include "whole_io.h"

namespace didi {
namespace {

int image_fd = -1;
bool image_is_file;  // a regular file; otherwise a block device
const char* image_path = "";

// The reachable stretch as the image gave it; 0xFF past its end.
uint8_t view[view_bytes];

void image_failure(const char* what, const char* reason) {
  host_failure(image_path, what, reason);
}

const char changed_meanwhile[] =
    "the memory image changed while the program waited; nothing was written";

void say_waiting() {
  say(nullptr, "waiting for another program to release the memory image", nullptr);
}

// Where a linear address is in the image: the one place that says byte k
// of the image is linear address k.
ImageOffset in_image(LinearAddress at) {
  return ImageOffset{at.value};
}

// The runs as pieces of the image.
void as_pieces(const Run (&runs)[max_pieces], Piece (&pieces)[max_pieces]) {
  for (size_t i = 0; i < max_pieces; ++i) {
    pieces[i] = Piece{in_image(runs[i].at), runs[i].bytes, runs[i].count};
  }
}

// The image as the save changes it: under its lock, all or nothing
// (shared_image.h).
class ImageStore : public SaveStore {
 public:
  explicit ImageStore(FarAddress dest) : SaveStore(image_path, changed_meanwhile, dest) {}

  // The lock, the path still naming the image, and the image long enough.
  bool take(const Run (&runs)[max_pieces], MemoryTaken&) override {
    ImageLock lock = lock_image(image_fd, image_path, LOCK_EX, say_waiting,
                                MemoryTaken::wake_fd_for_a_long_wait);
    if (lock.result == image_lock_interrupted) {
      interrupted = true;  // the signal acts before anything is said
      return failure("interrupted by a signal");
    }
    if (lock.result == image_lock_failed) return failure(strerror(errno));
    if (lock.result == image_lock_timed_out) {
      return failure("another program kept the memory image locked; nothing was written");
    }
    if (lock.result == image_replaced) return failure(changed_meanwhile);
    for (const Run& run : runs) {
      if (run.count != 0 && in_image(run.at).value + run.count > lock.size) {
        return failure("it would reach past the end of the image");
      }
    }
    return true;
  }

  // Past the image's end memory reads as 0xFF, as the view does.
  bool matches(LinearAddress at, uint32_t count, const uint8_t* as_found) override {
    uint8_t now[most_checked];
    if (count > sizeof now) return false;
    errno = 0;
    size_t got = read_all(image_fd, now, count, static_cast<off_t>(in_image(at).value));
    if (got < count && errno != 0) return failure(strerror(errno));
    memset(now + got, 0xFF, count - got);
    return memcmp(now, as_found, count) == 0;
  }

  bool read(const Run& run, uint8_t* into) override {
    errno = 0;
    off_t at = static_cast<off_t>(in_image(run.at).value);
    if (read_all(image_fd, into, run.count, at) == run.count) return true;
    return failure(strerror(errno != 0 ? errno : EIO));
  }

  bool prepare(const Run (&runs)[max_pieces]) override {
    Piece pieces[max_pieces];
    as_pieces(runs, pieces);
    int error = image_is_file ? reserve_pieces(image_fd, pieces, max_pieces) : 0;
    return error == 0 || failure(strerror(error));
  }

  bool write(const Run (&runs)[max_pieces]) override {
    Piece pieces[max_pieces];
    as_pieces(runs, pieces);
    return write_and_sync(image_fd, pieces, max_pieces) || failure(strerror(errno));
  }

  bool put_back(const Run (&runs)[max_pieces]) override {
    Piece pieces[max_pieces];
    as_pieces(runs, pieces);
    return write_and_sync(image_fd, pieces, max_pieces);
  }

  // Once the string is on storage, or given up on: unlocking a lock never
  // taken does nothing.
  const char* give_back() override {
    unlock_image(image_fd);
    return nullptr;
  }

 private:
  bool failure(const char* reason) {
    why = reason;
    return false;
  }
};

void save_in_image(FarAddress dest, const char* text) {
  ImageStore store(dest);
  MemoryTaken taken(store, 0, MemoryTaken::not_cut_short);  // before the lock
  say_outcome(store, taken, save(store, taken, dest, text));
}

// The save writes the image, so it is opened for writing; one that may be
// read but not written is named so, for the reader to see what is refused.
void open_failure(const char* path) {
  int error = errno;
  int readable = error == EACCES || error == EPERM || error == EROFS
                     ? open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)
                     : -1;
  if (readable >= 0) {
    image_failure("cannot open the memory image for writing, which the save needs",
                  strerror(error));
  }
  image_failure("cannot open the memory image", strerror(error));
}

// Opens the image that path names, under its shared lock: an image put
// in its place meanwhile (a rename) is opened anew, a few times at most.
uint64_t open_and_lock(const char* path) {
  const char* what = "cannot open the memory image";
  const char* reading = "cannot read the memory image";
  for (int tries = 0;; ++tries) {
    image_fd = open(path, O_RDWR | O_CLOEXEC);
    if (image_fd < 0) open_failure(path);
    struct stat info;
    if (fstat(image_fd, &info) != 0) image_failure(what, strerror(errno));
    image_is_file = S_ISREG(info.st_mode);
    if (!image_is_file && !S_ISBLK(info.st_mode)) {
      image_failure(what, "not a regular file or block device");
    }
    ImageLock lock = lock_image(image_fd, path, LOCK_SH, say_waiting);
    if (lock.result == image_locked) {
      // Before a prompt: a file that holds no memory file is no image.
      const char* not_image = not_an_image(lock.size);
      if (not_image != nullptr) image_failure("not a memory image", not_image);
      return lock.size;
    }
    if (lock.result == image_lock_failed) image_failure(reading, strerror(errno));
    if (lock.result == image_lock_timed_out)
      image_failure(reading, "another program kept it locked");
    if (tries == 3) image_failure(reading, "it was replaced again and again as it was opened");
    close(image_fd);
  }
}

}  // namespace

void open_memory_image(const char* path) {
  image_path = path;
  // A write past a file size limit then fails with EFBIG instead of killing
  // the program half way.
  signal(SIGXFSZ, SIG_IGN);
  // Read under the shared lock, so that a change by another program is
  // seen whole or not at all.
  uint64_t size = open_and_lock(path);
  const uint64_t start = in_image(LinearAddress{view_start}).value;
  uint64_t beyond = size > start ? size - start : 0;
  uint32_t wanted = beyond < view_bytes ? static_cast<uint32_t>(beyond) : view_bytes;
  errno = 0;
  size_t got = read_all(image_fd, view, wanted, static_cast<off_t>(start));
  if (got < wanted) {
    image_failure("cannot read the memory image", errno != 0 ? strerror(errno) : "it got shorter");
  }
  unlock_image(image_fd);
  memset(view + got, 0xFF, view_bytes - got);
  memory_view = view;
  copy_to_memory = save_in_image;
}

}  // namespace didi
