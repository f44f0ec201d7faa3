// A small tmpfs for one test, to fill up: mounted only where the test runs as
// root, unmounted when it goes.
#pragma once
#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& mount_point, const char* size) : mount_point_(mount_point) {
    mkdir(mount_point.c_str(), 0755);
    std::string options = std::string("size=") + size;
    mounted_ = mount("didi-test", mount_point.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) umount(mount_point_.c_str());
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  std::string path(const std::string& name) const { return mount_point_ + "/" + name; }

  // Takes every byte that is left.
  void fill() const {
    std::ofstream filler(path("filler"), std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }

 private:
  std::string mount_point_;
  bool mounted_ = false;
};
