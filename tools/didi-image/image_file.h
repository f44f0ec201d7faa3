// An image file as didi-image works on it: checked to be a regular file or
// a block device (an image of the device's size) that reaches the scan
// window, locked while it is read or
// changed, and read only as far as didi can reach from the scan window.
#pragma once
#include <cstdint>
#include <string>

#include "layout.h"

class ImageFile {
 public:
  enum class Access { read, change };

  // Opens path and takes a shared (read) or exclusive (change) lock on it for
  // as long as the object lives; throws a Failure (command_failure.h).
  ImageFile(const std::string& path, Access access);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // The image's first bytes, up to what a memory file found in the window can
  // reach, or the whole image if it is shorter.
  const image::Bytes& bytes() const { return bytes_; }
  uint64_t size() const { return size_; }

  // Writes bytes at offset at, all of them or none: the range is reserved
  // first, and a write that fails half way puts the old bytes back. Then
  // syncs. Throws on failure.
  void write(uint32_t at, const uint8_t* data, uint32_t count);

 private:
  std::string path_;
  int fd_ = -1;
  bool is_file_ = false;  // a regular file; otherwise a block device
  uint64_t size_ = 0;
  image::Bytes bytes_;
};

// Holds the image that fd was opened on from path (shared_image.h's hold,
// LOCK_EX or LOCK_SH); its size. Throws a Failure when it cannot.
uint64_t lock_or_fail(int fd, const std::string& path, int how);
