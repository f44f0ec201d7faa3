// The stretch of real memory the DOS tests load and dump: everything a memory
// file found in the scan can reach, in three 32 KiB pieces.
#pragma once
#include <stdint.h>

namespace region {

constexpr uint16_t first_seg = 0x1C00;  // linear 0x1C000
constexpr uint16_t pieces = 3;
constexpr uint16_t piece_paragraphs = 0x800;
constexpr uint16_t piece_bytes = 0x8000;

}  // namespace region
