// Real-mode memory backed by an image file: byte k of the file is linear
// address k. Reads go through a shared read-only mapping, so a run touches
// only the pages it looks at; the one copy goes through write and fdatasync,
// so that its failure can be told apart from success.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host.h"
#include "memory_window.h"

namespace didi {
namespace {

// One past the highest linear address a segment:offset pair can name.
constexpr uint32_t real_mode_limit = 0xFFFFu * 16u + 0x10000u;

int image_fd = -1;
const char* image_path = "";

[[noreturn]] void image_failure(const char* what, const char* reason) {
  char line[768];
  snprintf(line, sizeof line, "%s: %s: %s", image_path, what, reason);
  host_failure(line, "");
}

bool write_at(uint32_t linear, const char* bytes, uint32_t count) {
  while (count > 0) {
    ssize_t done = pwrite(image_fd, bytes, count, linear);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    linear += static_cast<uint32_t>(done);
    count -= static_cast<uint32_t>(done);
  }
  return true;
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
  uint32_t mapped = size < real_mode_limit ? static_cast<uint32_t>(size) : real_mode_limit;
  if (mapped == 0) return;
  void* bytes = mmap(nullptr, mapped, PROT_READ, MAP_SHARED, image_fd, 0);
  if (bytes == MAP_FAILED) image_failure("cannot map the memory image", strerror(errno));
  memory_view = MemoryView{static_cast<const uint8_t*>(bytes), mapped};
}

FarAddress _fstrcpy(FarAddress dest, const char* text) {
  // Offsets wrap within the segment, so the bytes may form two runs.
  uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
  uint32_t first = 0x10000u - dest.ofs < count ? 0x10000u - dest.ofs : count;
  uint32_t start = uint32_t{dest.seg} * 16u + dest.ofs;
  uint32_t wrapped = uint32_t{dest.seg} * 16u;
  if (start + first > memory_view.size ||
      (count > first && wrapped + count - first > memory_view.size)) {
    image_failure("cannot save the example string", "it would reach past the end of the image");
  }
  if (!write_at(start, text, first) || !write_at(wrapped, text + first, count - first) ||
      fdatasync(image_fd) != 0) {
    image_failure("cannot save the example string", strerror(errno));
  }
  return dest;
}

}  // namespace didi
