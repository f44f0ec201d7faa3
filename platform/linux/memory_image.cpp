// Real-mode memory backed by an image file or block device: byte k of it is
// linear address k. The stretch the program can reach is read once, at the
// start, so a later read error or a truncated image cannot kill the run. The
// one copy goes back under the image's lock, only if the memory file is still
// as it was found, and all or nothing (shared_image.h), with the signals
// that would end the program held until it is settled.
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
#include "io.h"
#include "memory_backend.h"
#include "memwin.h"
#include "outcome.h"
#include "shared_image.h"
#include "signals.h"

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

void save_failure(const char* reason) {
  image_failure("cannot save the example string", reason);
}

const char changed_meanwhile[] =
    "the memory image changed while the program waited; nothing was written";

// The image's size: a file's length, or a block device's.
uint64_t image_size(const char* what) {
  off_t end = lseek(image_fd, 0, SEEK_END);
  if (end < 0) image_failure(what, strerror(errno));
  return static_cast<uint64_t>(end);
}

// Whether the image holds the count bytes of the view at linear now; past
// its end it reads as 0xFF, as the view does.
bool image_holds(uint32_t linear, uint32_t count, const uint8_t* as_found) {
  uint8_t now[most_checked];
  if (count > sizeof now) return false;
  errno = 0;
  size_t got = read_all(image_fd, now, count, linear);
  if (got < count && errno != 0) return false;
  memset(now + got, 0xFF, count - got);
  return memcmp(now, as_found, count) == 0;
}

void say_waiting() {
  say(nullptr, "waiting for another program to release the memory image", nullptr);
}

// Takes the image for the save: held (its lock, the path still naming it),
// with the signals that would end the program held from here, long enough,
// and holding the memory file as it was found.
void hold(const Piece (&runs)[max_pieces], FarAddress dest) {
  Hold held = hold_image(image_fd, image_path, LOCK_EX, say_waiting);
  if (held.result == hold_failed) save_failure(strerror(errno));
  if (held.result == hold_timed_out) {
    save_failure("another program kept the memory image locked; nothing was written");
  }
  if (held.result == hold_replaced) save_failure(changed_meanwhile);
  hold_ending_signals();
  for (const Piece& run : runs) {
    if (run.count != 0 && run.at + run.count > held.size) {
      save_failure("it would reach past the end of the image");
    }
  }
  if (!block_as_found(dest, image_holds)) save_failure(changed_meanwhile);
}

// Once the string is on storage: the lock goes, and a held signal acts.
void let_go() {
  let_go_image(image_fd);
  release_ending_signals();
}

// The string and its NUL go out in the runs, all or nothing.
void write_runs(Piece (&runs)[max_pieces], const char* text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  runs[0].bytes = bytes;
  runs[1].bytes = bytes + runs[0].count;
  uint8_t old[0x200];  // the dialogue's string and its NUL take at most 41
  Change change = change_in_place(image_fd, image_is_file, runs, max_pieces, old, sizeof old);
  if (change.error == 0) return;
  const char* reason = strerror(change.error);
  if (change.restored) save_failure(reason);
  char whole[256];
  snprintf(whole, sizeof whole,
           "%s; the old bytes could not be put back: the data area may hold part of the string",
           reason);
  save_failure(whole);
}

void save_in_image(FarAddress dest, const char* text) {
  Piece runs[max_pieces];
  split(dest, static_cast<uint32_t>(strlen(text)) + 1, runs);
  hold(runs, dest);
  write_runs(runs, text);
  mark_saved();
  let_go();
}

}  // namespace

void open_memory_image(const char* path) {
  image_path = path;
  // A write past a file size limit then fails with EFBIG instead of killing
  // the program half way.
  signal(SIGXFSZ, SIG_IGN);
  image_fd = open(path, O_RDWR | O_CLOEXEC);
  if (image_fd < 0) image_failure("cannot open the memory image", strerror(errno));
  struct stat info;
  if (fstat(image_fd, &info) != 0) image_failure("cannot open the memory image", strerror(errno));
  image_is_file = S_ISREG(info.st_mode);
  if (!image_is_file && !S_ISBLK(info.st_mode)) {
    image_failure("cannot open the memory image", "not a regular file or block device");
  }
  uint64_t size = image_size("cannot read the memory image");
  uint64_t beyond = size > view_start ? size - view_start : 0;
  uint32_t wanted = beyond < view_bytes ? static_cast<uint32_t>(beyond) : view_bytes;
  errno = 0;
  size_t got = read_all(image_fd, view, wanted, view_start);
  if (got < wanted) {
    image_failure("cannot read the memory image", errno != 0 ? strerror(errno) : "it got shorter");
  }
  memset(view + got, 0xFF, view_bytes - got);
  memory_view = view;
  copy_to_memory = save_in_image;
}

}  // namespace didi
