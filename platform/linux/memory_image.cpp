// Real-mode memory backed by an image file or block device: byte k of it is
// linear address k. The stretch the program can reach is read once, at the
// start, so a later read error or a truncated image cannot kill the run. The
// one copy goes back under the image's lock, only if the memory file is still
// as it was found, and all or nothing: its bytes are reserved first, and a
// write that fails puts the old bytes back.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host.h"
#include "io.h"
#include "memory_window.h"

namespace didi {
namespace {

int image_fd = -1;
bool image_is_file;  // a regular file; otherwise a block device
const char* image_path = "";

// The reachable stretch as the image gave it; 0xFF past its end.
uint8_t view[view_bytes];

void image_failure(const char* what, const char* reason) {
  const char* parts[] = {image_path, ": ", what, ": ", reason};
  host_failure(parts, sizeof parts / sizeof parts[0]);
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
  uint8_t now[3 + 0xFF];  // a header and the longest name
  if (count > sizeof now) return false;
  errno = 0;
  size_t got = read_all(image_fd, now, count, linear);
  if (got < count && errno != 0) return false;
  memset(now + got, 0xFF, count - got);
  return memcmp(now, view + (linear - view_start), count) == 0;
}

// Whether the path still names the image that was opened, and not one made
// anew in its place.
bool same_image() {
  struct stat opened, named;
  return fstat(image_fd, &opened) == 0 && stat(image_path, &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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
  if (!unchanged(segment + header, header_bytes + found_name_length)) return false;
  // The trailer's three bytes, each at its offset in the segment.
  for (uint16_t k = 0; k < 3; ++k) {
    uint16_t at = static_cast<uint16_t>(ofs + size - format::trailer_back + k);
    if (!unchanged(segment + at, 1)) return false;
  }
  return true;
}

// Reserves a file's bytes, so that a hole on a full file system fails here.
void reserve(const Run& run) {
  if (!image_is_file || run.count == 0) return;
  int error = posix_fallocate(image_fd, run.linear, run.count);
  if (error != 0 && error != EOPNOTSUPP) save_failure(strerror(error));
}

void write_runs(const Run (&runs)[2], const char* text) {
  uint8_t old[0x200];
  uint32_t kept = 0;
  for (const Run& run : runs) {
    if (read_all(image_fd, old + kept, run.count, run.linear) != run.count) {
      save_failure(strerror(errno));
    }
    kept += run.count;
  }
  uint32_t written = 0;
  for (const Run& run : runs) {
    if (write_all(image_fd, text + written, run.count, run.linear) != run.count) break;
    written += run.count;
  }
  if (written == kept && fdatasync(image_fd) == 0) return;
  int error = errno;
  written = 0;
  for (const Run& run : runs) {  // the bytes as they were
    write_all(image_fd, old + written, run.count, run.linear);
    written += run.count;
  }
  fdatasync(image_fd);
  save_failure(strerror(error));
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
  while (flock(image_fd, LOCK_EX) != 0) {
    if (errno != EINTR) save_failure(strerror(errno));
  }
  // The image may have changed since it was read: it must still hold the
  // memory file as found, and be long enough for the copy.
  uint64_t size = image_size("cannot save the example string");
  for (const Run& run : runs) {
    if (run.count != 0 && run.linear + run.count > size) {
      save_failure("it would reach past the end of the image");
    }
  }
  if (!same_image() || !block_unchanged(dest)) {
    save_failure("the memory image changed while the program waited; nothing was written");
  }
  for (const Run& run : runs) reserve(run);
  write_runs(runs, text);
  mark_saved();
  flock(image_fd, LOCK_UN);
  return dest;
}

}  // namespace didi
