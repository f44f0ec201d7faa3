// Real-mode memory backed by an image file: byte k of the file is linear
// address k. What real-mode addressing can reach is read into memory once,
// at the start, so a later read error or a truncated image cannot kill the
// run; the one copy goes back through pwrite and fdatasync, so that its
// failure can be told apart from success.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host.h"
#include "memory_window.h"

namespace didi {
namespace {

int image_fd = -1;
const char* image_path = "";

// Real-mode memory as the image gives it; 0xFF past its end, as unpopulated
// memory reads.
uint8_t memory_bytes[real_mode_bytes];

void image_failure(const char* what, const char* reason) {
  const char* parts[] = {image_path, ": ", what, ": ", reason};
  host_failure(parts, sizeof parts / sizeof parts[0]);
}

// Moves count bytes between memory and the image at linear with pread or
// pwrite, going on after a partial transfer; a transfer of 0 is an end.
template <typename Transfer, typename Byte>
uint32_t transfer_all(Transfer transfer, Byte* bytes, uint32_t count, uint32_t linear) {
  uint32_t moved = 0;
  while (moved < count) {
    ssize_t done = transfer(image_fd, bytes + moved, count - moved, linear + moved);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return moved;
    if (done == 0) break;
    moved += static_cast<uint32_t>(done);
  }
  return moved;
}

uint64_t image_size() {
  struct stat info;
  if (fstat(image_fd, &info) != 0) image_failure("cannot read the memory image", strerror(errno));
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace

void open_memory_image(const char* path) {
  image_path = path;
  image_fd = open(path, O_RDWR | O_CLOEXEC);
  if (image_fd < 0) image_failure("cannot open the memory image", strerror(errno));
  struct stat info;
  if (fstat(image_fd, &info) != 0) image_failure("cannot open the memory image", strerror(errno));
  if (!S_ISREG(info.st_mode)) image_failure("cannot open the memory image", "not a regular file");
  uint64_t size = static_cast<uint64_t>(info.st_size);
  uint32_t wanted = size < real_mode_bytes ? static_cast<uint32_t>(size) : real_mode_bytes;
  errno = 0;
  uint32_t got = transfer_all(pread, memory_bytes, wanted, 0);
  if (got < wanted) {
    image_failure("cannot read the memory image", errno != 0 ? strerror(errno) : "it got shorter");
  }
  memset(memory_bytes + got, 0xFF, real_mode_bytes - got);
  real_memory = memory_bytes;
}

FarAddress _fstrcpy(FarAddress dest, const char* text) {
  commit_output();
  // Offsets wrap within the segment, so the bytes may form two runs.
  uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
  uint32_t first = 0x10000u - dest.ofs < count ? 0x10000u - dest.ofs : count;
  uint32_t start = uint32_t{dest.seg} * 16u + dest.ofs;
  uint32_t wrapped = uint32_t{dest.seg} * 16u;
  // The image may have changed since it was read: it must still hold the copy.
  uint64_t size = image_size();
  if (start + first > size || (count > first && wrapped + count - first > size)) {
    image_failure("cannot save the example string", "it would reach past the end of the image");
  }
  if (transfer_all(pwrite, text, first, start) != first ||
      transfer_all(pwrite, text + first, count - first, wrapped) != count - first ||
      fdatasync(image_fd) != 0) {
    image_failure("cannot save the example string", strerror(errno));
  }
  mark_saved();
  return dest;
}

}  // namespace didi
