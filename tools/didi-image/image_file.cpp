#include "image_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "failure.h"
#include "io.h"
#include "shared_image.h"

namespace {

// The scan window's last name can begin a block that reaches this far.
constexpr uint64_t reach = image::scan_end + image::max_size;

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
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void say_waiting() {
  say("", "waiting for another program to release the memory image");
}

// The image held (shared_image.h); its size.
uint64_t hold(int fd, const std::string& path, int how) {
  didi::Hold held = didi::hold_image(fd, path.c_str(), how, say_waiting);
  if (held.result == didi::hold_failed) {
    fail(path, "cannot lock the memory image", std::strerror(errno));
  }
  if (held.result == didi::hold_timed_out) {
    fail(path, "cannot lock the memory image", "another program kept it locked");
  }
  if (held.result == didi::hold_replaced) {
    fail(path, "cannot lock the memory image",
         "another file took its name while this program waited; nothing was done");
  }
  return held.size;
}

}  // namespace

ImageFile::ImageFile(const std::string& path, Access access) : path_(path) {
  fd_ = open_checked(path, access == Access::change ? O_RDWR : O_RDONLY, &is_file_);
  size_ = hold(fd_, path, access == Access::change ? LOCK_EX : LOCK_SH);
  bytes_.resize(size_ < reach ? size_ : reach);
  errno = 0;
  if (didi::read_all(fd_, bytes_.data(), bytes_.size(), 0) != bytes_.size()) {
    if (errno != 0) fail(path, "cannot read the memory image", std::strerror(errno));
    fail(path, "cannot read the memory image", "it got shorter");
  }
  // A reader lets the lock go as soon as it has the bytes, before it prints
  // them to a reader that may be slow.
  if (access == Access::read) didi::let_go_image(fd_);
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) close(fd_);
}

void ImageFile::write(uint32_t at, const uint8_t* data, uint32_t count) {
  const didi::Piece piece = {at, data, count};
  std::vector<uint8_t> old(count);
  didi::Change change = didi::change_in_place(fd_, is_file_, &piece, 1, old.data(), old.size());
  if (change.error != 0 && !change.restored) {
    fail(path_, "cannot write the memory file",
         std::string(std::strerror(change.error)) +
             "; the old bytes could not be put back: the image may hold part of the memory file");
  }
  if (change.error != 0) fail(path_, "cannot write the memory file", std::strerror(change.error));
  std::memcpy(bytes_.data() + at, data, count);
}

namespace {

// The temporary image while it is being made, removed if a signal ends the
// program first (unlink is safe in a signal handler), as git's tempfile.c
// removes its files.
char temporary_path[4096];

void remove_temporary_and_end(int signal_number) {
  if (temporary_path[0] != 0) unlink(temporary_path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The signals after which the temporary is removed: those a user or the
// system sends to end a program.
const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void remove_temporary_on_signals() {
  for (int signal_number : cleanup_signals) {
    struct sigaction old;
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      std::signal(signal_number, remove_temporary_and_end);
  }
}

// Forgetting it is one store, which a handler sees whole.
void forget_temporary() {
  temporary_path[0] = 0;
}

void remove_temporary() {
  if (temporary_path[0] == 0) return;
  unlink(temporary_path);
  forget_temporary();
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file of size zero bytes under a short temporary name in path's folder
// (however long path's own name), with the permissions a new file gets; the
// zeros are reserved, not written: fast for any size, and a full file system
// is found now.
std::string make_temporary(const std::string& path, uint64_t size) {
  std::string temporary = folder_of(path) + "/.didi-XXXXXX";
  remove_temporary_on_signals();
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);  // a handler sees no half-made name
  int fd = mkstemp(temporary.data());
  int made = errno;
  if (fd >= 0) std::snprintf(temporary_path, sizeof temporary_path, "%s", temporary.c_str());
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) fail(path, "cannot make the image", std::strerror(made));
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
    remove_temporary();
    fail(path, "cannot make the image", std::strerror(error));
  }
  return temporary;
}

// The folder's entry for a new name is on storage only once the folder is
// synced ("the directory entry ... might not exist after we reboot", as
// SQLite's unixSync says).
int sync_folder(const std::string& path) {
  int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return error;
}

}  // namespace

void make_image(const std::string& path, uint64_t size, bool replace) {
  struct stat info;
  bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && !replace) refuse_existing(path);
  if (exists && !S_ISREG(info.st_mode)) {
    fail(path, "cannot make the image", "only a regular file is replaced");
  }
  // An add under way on the old image finishes first.
  int old = exists ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (old >= 0) hold(old, path, LOCK_EX);
  std::string temporary = make_temporary(path, size);
  // Without --force, link fails on a file made meanwhile instead of
  // replacing it.
  int placed =
      replace ? rename(temporary.c_str(), path.c_str()) : link(temporary.c_str(), path.c_str());
  int error = errno;
  if (placed == 0 && replace) forget_temporary();  // it is the image now
  remove_temporary();
  if (old >= 0) close(old);
  if (placed != 0 && error == EEXIST) refuse_existing(path);
  if (placed != 0) fail(path, "cannot make the image", std::strerror(error));
  error = sync_folder(path);
  if (error != 0) fail(path, "cannot make the image", std::strerror(error));
}
