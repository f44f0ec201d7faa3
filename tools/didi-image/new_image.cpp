#include "new_image.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "command_failure.h"
#include "ending_signals.h"
#include "image_file.h"
#include "shared_image.h"

namespace {

// Temporaries are named prefix and six characters of mkstemp's.
const char prefix[] = ".didi-";
const size_t name_length = sizeof prefix - 1 + 6;

// The temporary while it is being made, removed if a signal ends the program
// first (unlink is safe in a signal handler), as git's tempfile.c removes
// its files.
char temporary_path[4096];

void remove_temporary_and_end(int signal_number) {
  if (temporary_path[0] != 0) unlink(temporary_path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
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

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes name from the folder if it is a temporary whose maker is gone: its
// lock can be taken. It is a whole temporary, or a second name of an image
// whose maker died between placing it and removing this name; either way
// only the name goes.
void remove_if_left_over(int folder, const char* name) {
  int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened, named;
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named)) {
    unlinkat(folder, name, 0);
  }
  close(fd);
}

void remove_left_overs(const std::string& path) {
  DIR* folder = opendir(folder_of(path).c_str());
  if (folder == nullptr) return;  // making the temporary says why
  while (const dirent* entry = readdir(folder)) {
    if (std::strncmp(entry->d_name, prefix, sizeof prefix - 1) == 0 &&
        std::strlen(entry->d_name) == name_length) {
      remove_if_left_over(dirfd(folder), entry->d_name);
    }
  }
  closedir(folder);
}

// A new temporary in path's folder (however long path's own name), locked.
// A maker that finds its name gone once it has the lock lost it to another
// new's cleaning, in the moment between making and locking: it makes another.
int locked_temporary(const std::string& path, std::string* temporary) {
  for (;;) {
    *temporary = folder_of(path) + "/" + prefix + "XXXXXX";
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);  // a handler sees no half-made name
    int fd = mkstemp(temporary->data());
    int made = errno;
    if (fd >= 0) std::snprintf(temporary_path, sizeof temporary_path, "%s", temporary->c_str());
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) fail(path, "cannot make the image", std::strerror(made));
    if (flock(fd, LOCK_EX) == 0 && didi::still_named(fd, temporary->c_str())) return fd;
    forget_temporary();
    close(fd);
  }
}

// A file of size zero bytes with the permissions a new file gets; the zeros
// are reserved, not written: fast for any size, and a full file system is
// found now. Returns its descriptor, which holds its lock.
int make_temporary(const std::string& path, uint64_t size, std::string* temporary) {
  int fd = locked_temporary(path, temporary);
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
  if (error != 0) {
    remove_temporary();
    close(fd);
    fail(path, "cannot make the image", std::strerror(error));
  }
  return fd;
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

void remove_temporary_on_signals() {
  didi::with_all_signals_blocked([] {
    didi::for_each_signal_sent_to_end([](int signal_number) {
      didi::catch_signal(signal_number, remove_temporary_and_end, SA_RESTART);
    });
  });
}

void make_image(const std::string& path, uint64_t size, bool replace) {
  struct stat info;
  bool exists = lstat(path.c_str(), &info) == 0;
  if (exists && !replace) refuse_existing(path);
  if (exists && !S_ISREG(info.st_mode)) {
    fail(path, "cannot make the image", "only a regular file is replaced");
  }
  remove_left_overs(path);
  // An add under way on the old image finishes first.
  int old = exists ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (old >= 0) lock_or_fail(old, path, LOCK_EX);
  std::string temporary;
  int made = make_temporary(path, size, &temporary);
  // Without --force, link fails on a file made meanwhile instead of
  // replacing it.
  int placed =
      replace ? rename(temporary.c_str(), path.c_str()) : link(temporary.c_str(), path.c_str());
  int error = errno;
  if (placed == 0 && replace) forget_temporary();  // it is the image now
  remove_temporary();
  if (placed == 0) error = sync_folder(path);
  // Both locks are undone only now: a program that opens the new image
  // waits until its name is on storage.
  close(made);
  if (old >= 0) close(old);
  if (placed != 0 && error == EEXIST) refuse_existing(path);
  if (placed != 0) fail(path, "cannot make the image", std::strerror(error));
  if (error != 0) {
    fail(path, "the new image is in place, but its folder could not be synced",
         std::strerror(error));
  }
}
