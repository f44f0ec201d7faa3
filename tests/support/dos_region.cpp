/*
 * Cuts the compared stretch out of a memory image, and runs the Linux build on a temporary image
 * file to get the same stretch as that run leaves it.
 */
#include "dos_region.h"

namespace dos_region {

std::string of(const image::Bytes& memory) {
  return std::string(memory.begin() + start, memory.begin() + start + size);
}

LinuxRun on_linux(const std::string& didi, const image::Bytes& before, const std::string& keys) {
  process::TempDir dir;
  std::string image = dir.path("memory.img");
  process::write_file(image, std::string(before.begin(), before.end()));
  LinuxRun linux_run;
  linux_run.run = process::run({didi}, keys, {"DIDI_MEMORY=" + image});
  linux_run.after = process::read_file(image).substr(start, size);
  return linux_run;
}

}  // namespace dos_region
