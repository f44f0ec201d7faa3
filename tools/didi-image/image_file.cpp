#include "image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "io.h"

namespace {

// The scan window's last name can begin a block that reaches this far.
constexpr uint64_t reach = image::window_end + image::max_size;

[[noreturn]] void fail(const std::string& path, const char* what, int error) {
  throw std::runtime_error(path + ": " + what + ": " + std::strerror(error));
}

[[noreturn]] void fail(const std::string& path, const char* what, const char* reason) {
  throw std::runtime_error(path + ": " + what + ": " + reason);
}

// Opens without blocking on a FIFO, then checks what the path is.
int open_checked(const std::string& path, int flags, bool* is_file) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) fail(path, "cannot open the memory image", errno);
  struct stat info;
  if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
    close(fd);
    fail(path, "cannot open the memory image", "not a regular file or block device");
  }
  *is_file = S_ISREG(info.st_mode);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void lock(int fd, const std::string& path, int how) {
  while (flock(fd, how) != 0) {
    if (errno != EINTR) fail(path, "cannot lock the memory image", errno);
  }
}

}  // namespace

ImageFile::ImageFile(const std::string& path, Access access) : path_(path) {
  fd_ = open_checked(path, access == Access::change ? O_RDWR : O_RDONLY, &is_file_);
  lock(fd_, path, access == Access::change ? LOCK_EX : LOCK_SH);
  off_t end = lseek(fd_, 0, SEEK_END);
  if (end < 0) fail(path, "cannot read the memory image", errno);
  size_ = static_cast<uint64_t>(end);
  bytes_.resize(size_ < reach ? size_ : reach);
  errno = 0;
  if (didi::read_all(fd_, bytes_.data(), bytes_.size(), 0) != bytes_.size()) {
    if (errno != 0) fail(path, "cannot read the memory image", errno);
    fail(path, "cannot read the memory image", "it got shorter");
  }
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) close(fd_);
}

void ImageFile::write(uint32_t at, const uint8_t* data, uint32_t count) {
  // On a full file system a sparse image fails here, before any byte moves;
  // a block device has all its bytes already.
  int reserved = is_file_ ? posix_fallocate(fd_, at, count) : 0;
  if (reserved != 0 && reserved != EOPNOTSUPP)
    fail(path_, "cannot write the memory file", reserved);
  if (didi::write_all(fd_, data, count, at) != count) {
    int error = errno;
    didi::write_all(fd_, bytes_.data() + at, count, at);  // the block as it was
    fail(path_, "cannot write the memory file", error);
  }
  if (fdatasync(fd_) != 0) fail(path_, "cannot write the memory file", errno);
  std::memcpy(bytes_.data() + at, data, count);
}

namespace {

// A file of size zero bytes under a temporary name in path's folder, with
// the permissions a new file gets; the zeros are reserved, not written: fast
// for any size, and a full file system is found now.
std::string make_temporary(const std::string& path, uint64_t size) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) fail(path, "cannot make the image", errno);
  mode_t mask = umask(0);
  umask(mask);
  int error = 0;
  if (fchmod(fd, 0666 & ~mask) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    error = errno;
  } else if (size > 0) {
    error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error == EOPNOTSUPP) error = 0;
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  close(fd);
  if (error != 0) {
    unlink(temporary.c_str());
    fail(path, "cannot make the image", error);
  }
  return temporary;
}

}  // namespace

void make_image(const std::string& path, uint64_t size, bool replace) {
  struct stat info;
  bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && !replace) throw std::runtime_error(path + " exists; add --force to replace it");
  if (exists && !S_ISREG(info.st_mode)) {
    fail(path, "cannot make the image", "only a regular file is replaced");
  }
  // An add under way on the old image finishes first.
  int old = exists ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (old >= 0) lock(old, path, LOCK_EX);
  std::string temporary = make_temporary(path, size);
  // Without --force, link fails on a file made meanwhile instead of
  // replacing it.
  int placed =
      replace ? rename(temporary.c_str(), path.c_str()) : link(temporary.c_str(), path.c_str());
  int error = errno;
  if (!replace || placed != 0) unlink(temporary.c_str());
  if (old >= 0) close(old);
  if (placed != 0 && error == EEXIST) {
    throw std::runtime_error(path + " exists; add --force to replace it");
  }
  if (placed != 0) fail(path, "cannot make the image", error);
}
