// The stretch of real memory the DOS tests load and dump: everything a memory
// file found in the scan can reach, in 32 KiB pieces.
#pragma once
#include <stdint.h>

#include "dos.h"
#include "format.h"

namespace region {

const uint16_t first_seg = static_cast<uint16_t>(didi::format::reach_start / 16);
const uint16_t piece_bytes = 0x8000;
const uint16_t piece_paragraphs = piece_bytes / 16;
const uint16_t pieces = static_cast<uint16_t>(didi::format::reach_bytes / piece_bytes);

// Reads the whole stretch from a handle (load) or writes it on one; false
// when a piece falls short.
inline bool transfer(bool load, uint16_t handle) {
  for (uint16_t i = 0; i < pieces; ++i) {
    uint16_t seg = static_cast<uint16_t>(first_seg + i * piece_paragraphs);
    uint16_t done =
        load ? dos_read_far(handle, seg, piece_bytes) : dos_write_far(handle, seg, piece_bytes);
    if (done != piece_bytes) return false;
  }
  return true;
}

}  // namespace region
