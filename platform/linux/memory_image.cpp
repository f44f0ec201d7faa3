// Real-mode memory backed by an image file or block device: byte k of it is
// linear address k. The stretch the program can reach is read once, at the
// start, so a later read error or a truncated image cannot kill the run. The
// one copy goes back under the image's lock, only if the memory file is still
// as it was found, and all or nothing (image_file.h), with the signals that
// would end the program held until it is settled.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host.h"
#include "io.h"
#include "memory_window.h"
#include "shared_image.h"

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

// The image's size: a file's length, or a block device's.
uint64_t image_size(const char* what) {
  off_t end = lseek(image_fd, 0, SEEK_END);
  if (end < 0) image_failure(what, strerror(errno));
  return static_cast<uint64_t>(end);
}

// One run of bytes the copy writes.
struct Run {
  uint32_t linear;
  uint32_t count;
};

// Whether the image still holds at linear what the view was read with; past
// its end it reads as 0xFF, as the view does.
bool unchanged(uint32_t linear, uint32_t count) {
  uint8_t now[format::header_bytes + 0xFF];  // a header and the longest name
  if (count > sizeof now) return false;
  errno = 0;
  size_t got = read_all(image_fd, now, count, linear);
  if (got < count && errno != 0) return false;
  memset(now + got, 0xFF, count - got);
  return memcmp(now, view + (linear - view_start), count) == 0;
}

// The memory file's header, name and trailer, as the locator found them,
// for the data area at dest.
bool block_unchanged(FarAddress dest) {
  using format::header_bytes;
  uint16_t ofs = static_cast<uint16_t>(dest.ofs - format::data_offset);  // the name's offset
  uint16_t header = static_cast<uint16_t>(ofs - header_bytes);
  uint32_t segment = uint32_t{dest.seg} * 16u;
  uint16_t size = static_cast<uint16_t>(
      peek_byte(dest.seg, header) | peek_byte(dest.seg, static_cast<uint16_t>(header + 1)) << 8);
  // The name found last is the one whose data area this is, or there is
  // nothing to check the block by.
  if (found_name.length == 0 || found_name.linear != segment + ofs) return false;
  if (!unchanged(segment + header, header_bytes + found_name.length)) return false;
  // The trailer's three bytes, each at its offset in the segment.
  for (uint16_t k = 0; k < format::trailer_bytes; ++k) {
    uint16_t at = static_cast<uint16_t>(ofs + size - format::trailer_back + k);
    if (!unchanged(segment + at, 1)) return false;
  }
  return true;
}

void take_lock() {
  LockResult locked = lock_image(image_fd, LOCK_EX, "didi");
  if (locked == lock_failed) save_failure(strerror(errno));
  if (locked == lock_timed_out) {
    save_failure("another program kept the memory image locked; nothing was written");
  }
}

// Takes the image for the save: its lock, with the signals that would end
// the program held from here, and the image still the one opened, long
// enough, and holding the memory file as it was found.
void hold(const Run (&runs)[2], FarAddress dest) {
  take_lock();
  hold_ending_signals();
  uint64_t size = image_size("cannot save the example string");
  for (const Run& run : runs) {
    if (run.count != 0 && run.linear + run.count > size) {
      save_failure("it would reach past the end of the image");
    }
  }
  if (!still_named(image_fd, image_path) || !block_unchanged(dest)) {
    save_failure("the memory image changed while the program waited; nothing was written");
  }
}

// Once the string is on storage: the lock goes, and a held signal acts.
void let_go() {
  unlock_image(image_fd);
  release_ending_signals();
}

// The string and its NUL go out in the runs, all or nothing.
void write_runs(const Run (&runs)[2], const char* text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  const Piece pieces[2] = {{runs[0].linear, bytes, runs[0].count},
                           {runs[1].linear, bytes + runs[0].count, runs[1].count}};
  uint8_t old[0x200];
  Change change = change_in_place(image_fd, image_is_file, pieces, 2, old);
  if (change.error == 0) return;
  const char* reason = strerror(change.error);
  if (change.restored) save_failure(reason);
  char whole[256];
  snprintf(whole, sizeof whole,
           "%s; the old bytes could not be put back: the data area may hold part of the string",
           reason);
  save_failure(whole);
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
}

FarAddress _fstrcpy(FarAddress dest, const char* text) {
  commit_output();
  // Offsets wrap within the segment, so the bytes may form two runs.
  uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
  uint32_t first = 0x10000u - dest.ofs < count ? 0x10000u - dest.ofs : count;
  const Run runs[2] = {{uint32_t{dest.seg} * 16u + dest.ofs, first},
                       {uint32_t{dest.seg} * 16u, count - first}};
  hold(runs, dest);
  write_runs(runs, text);
  mark_saved();
  let_go();
  return dest;
}

}  // namespace didi
