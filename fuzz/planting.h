// Memory for the fuzz targets: zeros with memory files, bare names and noise
// planted where the input says.
//
// Input: a count of things to plant, then for each: kind (bit 0: a memory
// file rather than a bare name), a window offset (word), a size (word), a
// name length and the name; what follows is left to the caller.
#pragma once
#include <cstdint>
#include <vector>

#include "layout.h"
#include "reader.h"

// Everything a memory file found in the scan can reach lies below this.
constexpr uint32_t fuzz_memory_size = didi::format::reach_start + didi::format::reach_bytes;

inline std::vector<uint8_t> planted_memory(Reader& in) {
  std::vector<uint8_t> memory(fuzz_memory_size, 0);
  uint8_t count = in.byte() % 8;
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t kind = in.byte();
    // Reach a little below and above the window, where names are not found.
    uint32_t at = image::scan_start - 8 + in.word() % (image::scan_end - image::scan_start + 16);
    uint32_t size = image::min_size + in.word() % (image::max_size - image::min_size + 1);
    std::string name = in.bytes(in.byte() % 9);
    if ((kind & 1) != 0 && !name.empty() && at - 3 + size <= memory.size()) {
      image::lay_memory_file(memory, {at, size, name});
    } else {
      for (size_t k = 0; k < name.size() && at + k < memory.size(); ++k) {
        memory[at + k] = static_cast<uint8_t>(name[k]);
      }
    }
  }
  return memory;
}
