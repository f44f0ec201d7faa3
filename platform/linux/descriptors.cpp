// Standard input, output and error, made sure of before anything is opened:
// a descriptor the shell closed would otherwise go to the memory image, and
// the dialogue would be written into it.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "host.h"

namespace didi {
namespace {

bool was_closed[3];

}  // namespace

void guard_standard_descriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    was_closed[fd] = true;
    // open gives the lowest free descriptor: this one.
    if (open("/dev/null", O_RDWR) != fd) _exit(2);
  }
}

void refuse_closed_standard_descriptors() {
  if (was_closed[STDIN_FILENO]) host_failure("standard input is closed", "");
  if (was_closed[STDOUT_FILENO]) host_failure("standard output is closed", "");
}

}  // namespace didi
