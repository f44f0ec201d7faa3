// The stretch of real memory the DOS tests load and dump: everything a memory
// file found in the scan can reach, in three 32 KiB pieces.
#pragma once
#include <stdint.h>

#include "dos.h"

namespace region {

constexpr uint16_t first_seg = 0x1C00;  // linear 0x1C000
constexpr uint16_t pieces = 3;
constexpr uint16_t piece_paragraphs = 0x800;
constexpr uint16_t piece_bytes = 0x8000;

// Reads (dos::read_function) or writes (dos::write_function) the whole stretch
// on a handle; false when a piece falls short.
inline bool transfer(uint16_t function, uint16_t handle) {
  for (uint16_t i = 0; i < pieces; ++i) {
    uint16_t seg = static_cast<uint16_t>(first_seg + i * piece_paragraphs);
    if (dos::transfer_far(function, handle, seg, piece_bytes) != piece_bytes) return false;
  }
  return true;
}

}  // namespace region
