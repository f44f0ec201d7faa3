// The stretch of real memory the DOS tests load and dump: everything a memory
// file found in the scan can reach, in three 32 KiB pieces.
#pragma once
#include <stdint.h>

#include "dos.h"

namespace region {

const uint16_t first_seg = 0x1C00;  // linear 0x1C000
const uint16_t pieces = 3;
const uint16_t piece_paragraphs = 0x800;
const uint16_t piece_bytes = 0x8000;

inline uint16_t piece_seg(uint16_t i) {
  return static_cast<uint16_t>(first_seg + i * piece_paragraphs);
}

// Reads the whole stretch from a handle; false when the file falls short.
inline bool load(uint16_t handle) {
  for (uint16_t i = 0; i < pieces; ++i) {
    if (dos_read_far(handle, piece_seg(i), piece_bytes) != piece_bytes) return false;
  }
  return true;
}

// Writes the whole stretch on a handle; false when a write falls short.
inline bool dump(uint16_t handle) {
  for (uint16_t i = 0; i < pieces; ++i) {
    if (dos_write_far(handle, piece_seg(i), piece_bytes) != piece_bytes) return false;
  }
  return true;
}

}  // namespace region
