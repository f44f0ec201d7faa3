#include "image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_failure.h"
#include "shared_image.h"
#include "transaction.h"
#include "whole_io.h"

namespace {

// Every byte a found memory file can reach lies before this.
constexpr uint64_t reach = didi::format::reach_start + didi::format::reach_bytes;

// Opens without blocking on a FIFO, then checks what the path is.
int open_checked(const std::string& path, int flags, bool* is_file) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) fail(path, "cannot open the memory image", std::strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
    close(fd);
    fail(path, "cannot open the memory image", "not a regular file or block device");
  }
  *is_file = S_ISREG(info.st_mode);
  // Only the open had to be non-blocking; the other status flags are kept.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void say_waiting() {
  say("", "waiting for another program to release the memory image");
}

}  // namespace

uint64_t lock_or_fail(int fd, const std::string& path, int how) {
  didi::ImageLock lock = didi::lock_image(fd, path.c_str(), how, say_waiting);
  if (lock.result == didi::image_lock_failed) {
    fail(path, "cannot lock the memory image", std::strerror(errno));
  }
  if (lock.result == didi::image_lock_timed_out) {
    fail(path, "cannot lock the memory image", "another program kept it locked");
  }
  if (lock.result == didi::image_replaced) {
    fail(path, "cannot lock the memory image",
         "another file took its name while this program waited; nothing was done");
  }
  return lock.size;
}

ImageFile::ImageFile(const std::string& path, Access access) : path_(path) {
  fd_ = open_checked(path, access == Access::change ? O_RDWR : O_RDONLY, &is_file_);
  size_ = lock_or_fail(fd_, path, access == Access::change ? LOCK_EX : LOCK_SH);
  if (const char* not_image = didi::not_an_image(size_))
    fail(path, "not a memory image", not_image);
  bytes_.resize(size_ < reach ? size_ : reach);
  errno = 0;
  if (didi::read_all(fd_, bytes_.data(), bytes_.size(), 0) != bytes_.size()) {
    if (errno != 0) fail(path, "cannot read the memory image", std::strerror(errno));
    fail(path, "cannot read the memory image", "it got shorter");
  }
  // A reader lets the lock go as soon as it has the bytes, before it prints
  // them to a reader that may be slow.
  if (access == Access::read) didi::unlock_image(fd_);
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// The image as add changes it: its exclusive lock is held since it was read,
// so it is as found, and it stays held until the ImageFile goes.
class AddStore : public didi::Store<didi::ImageOffset> {
 public:
  AddStore(int fd, bool is_file) : fd_(fd), is_file_(is_file) {}
  bool take(const didi::Piece (&)[didi::max_pieces], didi::MemoryTaken&) override { return true; }
  bool as_found() override { return true; }
  bool read(const didi::Piece& run, uint8_t* into) override {
    errno = 0;
    if (didi::read_all(fd_, into, run.count, static_cast<off_t>(run.at.value)) == run.count)
      return true;
    return failure(errno != 0 ? errno : EIO);
  }
  bool prepare(const didi::Piece (&runs)[didi::max_pieces]) override {
    int error = is_file_ ? didi::reserve_pieces(fd_, runs, didi::max_pieces) : 0;
    return error == 0 || failure(error);
  }
  bool write(const didi::Piece (&runs)[didi::max_pieces]) override {
    return didi::write_and_sync(fd_, runs, didi::max_pieces) || failure(errno);
  }
  bool put_back(const didi::Piece (&old)[didi::max_pieces]) override {
    return didi::write_and_sync(fd_, old, didi::max_pieces);
  }
  const char* give_back() override { return nullptr; }

 private:
  bool failure(int error) {
    why = std::strerror(error);
    return false;
  }
  int fd_;
  bool is_file_;
};

}  // namespace

void ImageFile::write(uint32_t at, const uint8_t* data, uint32_t count) {
  AddStore store(fd_, is_file_);
  const didi::Piece runs[didi::max_pieces] = {{{at}, data, count}, {{at + count}, data + count, 0}};
  std::vector<uint8_t> old(count);
  didi::MemoryTaken taken(store, 0, didi::MemoryTaken::not_cut_short);
  didi::Outcome outcome = didi::change_in_place(store, taken, runs, old.data(), old.size());
  // A failure's line comes first, with its status: a signal that came
  // meanwhile never acts. After a change, it acts as add returns.
  if (outcome.kind != didi::Outcome::written) taken.keep_signals_held();
  const char* what = "cannot write the memory file";
  if (outcome.kind == didi::Outcome::not_put_back) {
    fail(path_, what,
         std::string(outcome.why) +
             "; the old bytes could not be put back: the image may hold part of the memory file");
  }
  if (outcome.kind != didi::Outcome::written) fail(path_, what, outcome.why);
  std::memcpy(bytes_.data() + at, data, count);
}
