#include "descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace didi {
namespace {

bool closed[3];

}  // namespace

void guard_standard_descriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[fd] = true;
    // open gives the lowest free descriptor: this one.
    if (open("/dev/null", O_RDWR) != fd) _exit(2);
  }
}

bool was_closed(int fd) {
  return fd >= 0 && fd < 3 && closed[fd];
}

}  // namespace didi
