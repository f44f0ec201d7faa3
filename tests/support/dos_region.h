// The stretch of real memory that the DOS suites load and compare, and the
// Linux build's run on the same memory and keys: the yardstick of DIDI.COM.
#pragma once
#include <cstdint>
#include <string>

#include "format.h"
#include "layout.h"
#include "process.h"

namespace dos_region {

// Everything a memory file found in the scan can reach.
constexpr uint32_t start = didi::format::reach_start;
constexpr uint32_t size = didi::format::reach_bytes;

std::string of(const image::Bytes& memory);

struct LinuxRun {
  process::Result run;
  std::string after;  // the stretch after the run
};

LinuxRun on_linux(const std::string& didi, const image::Bytes& before, const std::string& keys);

}  // namespace dos_region
