// Real-mode memory backed by an image file: byte k of the file is linear
// address k. Reads go through a shared read-only mapping, so a run touches
// only the pages it looks at, whatever the image's size; the one copy goes
// through pwrite and fdatasync, so that its failure can be told apart from
// success.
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

int image_fd = -1;
const char* image_path = "";
uint64_t image_size = 0;

[[noreturn]] void image_failure(const char* what, const char* reason) {
  char line[768];
  snprintf(line, sizeof line, "%s: %s: %s", image_path, what, reason);
  host_failure(line, "");
}

// Moves count bytes between memory and the image at linear with pread or
// pwrite, going on after a partial transfer.
template <typename Transfer, typename Byte>
bool transfer_all(Transfer transfer, Byte* bytes, uint32_t count, uint32_t linear) {
  while (count > 0) {
    ssize_t done = transfer(image_fd, bytes, count, linear);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    linear += static_cast<uint32_t>(done);
    count -= static_cast<uint32_t>(done);
  }
  return true;
}

// Bytes of unpopulated memory, ready in the program file, so that making
// them costs no work at run time.
constexpr auto unpopulated = [] {
  struct Page {
    uint8_t bytes[4096];
  } page{};
  for (uint8_t& byte : page.bytes) byte = 0xFF;
  return page;
}();

// A file of one page of 0xFF bytes, to be mapped wherever the image ends.
int unpopulated_page(uint32_t page) {
  int fd = memfd_create("didi-unpopulated", MFD_CLOEXEC);
  if (fd < 0) image_failure("cannot map the memory image", strerror(errno));
  for (uint32_t done = 0; done < page; done += sizeof unpopulated.bytes) {
    if (write(fd, unpopulated.bytes, sizeof unpopulated.bytes) != sizeof unpopulated.bytes) {
      image_failure("cannot map the memory image", strerror(errno));
    }
  }
  return fd;
}

void map_at(uint8_t* at, uint32_t length, int prot, int flags, int fd) {
  if (mmap(at, length, prot, flags | MAP_FIXED, fd, 0) == MAP_FAILED) {
    image_failure("cannot map the memory image", strerror(errno));
  }
}

// An image shorter than real-mode memory: its whole pages are mapped, and
// every page after them is a private copy of a page of 0xFF bytes; the
// image's last, partial page is read into the first of those.
uint8_t* map_short_image(uint32_t size) {
  uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  uint32_t span = (real_mode_bytes + page - 1) / page * page;
  void* area = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) image_failure("cannot map the memory image", strerror(errno));
  auto* bytes = static_cast<uint8_t*>(area);
  uint32_t whole_pages = size / page * page;
  if (whole_pages > 0) map_at(bytes, whole_pages, PROT_READ, MAP_SHARED, image_fd);
  int ones = unpopulated_page(page);
  for (uint32_t at = whole_pages; at < span; at += page) {
    map_at(bytes + at, page, PROT_READ | PROT_WRITE, MAP_PRIVATE, ones);
  }
  close(ones);
  if (!transfer_all(pread, bytes + whole_pages, size - whole_pages, whole_pages)) {
    image_failure("cannot read the memory image", strerror(errno));
  }
  return bytes;
}

}  // namespace

void open_memory_image(const char* path) {
  image_path = path;
  image_fd = open(path, O_RDWR | O_CLOEXEC);
  if (image_fd < 0) image_failure("cannot open the memory image", strerror(errno));
  struct stat info;
  if (fstat(image_fd, &info) != 0) image_failure("cannot open the memory image", strerror(errno));
  if (!S_ISREG(info.st_mode)) image_failure("cannot open the memory image", "not a regular file");
  image_size = static_cast<uint64_t>(info.st_size);
  if (image_size >= real_mode_bytes) {
    void* bytes = mmap(nullptr, real_mode_bytes, PROT_READ, MAP_SHARED, image_fd, 0);
    if (bytes == MAP_FAILED) image_failure("cannot map the memory image", strerror(errno));
    real_memory = static_cast<const uint8_t*>(bytes);
  } else {
    real_memory = map_short_image(static_cast<uint32_t>(image_size));
  }
}

FarAddress _fstrcpy(FarAddress dest, const char* text) {
  // Offsets wrap within the segment, so the bytes may form two runs.
  uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
  uint32_t first = 0x10000u - dest.ofs < count ? 0x10000u - dest.ofs : count;
  uint32_t start = uint32_t{dest.seg} * 16u + dest.ofs;
  uint32_t wrapped = uint32_t{dest.seg} * 16u;
  if (start + first > image_size || (count > first && wrapped + count - first > image_size)) {
    image_failure("cannot save the example string", "it would reach past the end of the image");
  }
  if (!transfer_all(pwrite, text, first, start) ||
      !transfer_all(pwrite, text + first, count - first, wrapped) || fdatasync(image_fd) != 0) {
    image_failure("cannot save the example string", strerror(errno));
  }
  return dest;
}

}  // namespace didi
