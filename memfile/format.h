// The memory-file format, and the stretch of real-mode memory it lives in:
// what the locator looks for, and what the tools lay and the tests load.
// The DOS test helpers' Python and shell scripts read their numbers from
// here as well.
#pragma once
#include <stdint.h>

namespace didi {
namespace format {

// The scan: segments scan_first_seg up to, not including, scan_end_seg, in
// 1 KiB windows of window_paragraphs each: linear 0x1C200..0x23BFF.
const uint16_t scan_first_seg = 0x1C20;
const uint16_t scan_end_seg = 0x23C0;
const uint16_t window_paragraphs = 0x40;
const uint16_t window_bytes = 0x400;
const uint32_t scan_start = 0x1C200;  // linear
const uint32_t scan_end = 0x23C00;

// A memory file of size bytes whose name starts at N is the block
// N - header_bytes .. N - header_bytes + size - 1: size (little-endian) and
// header_mark, the name, the data area from N + data_offset, and at its end,
// from N + size - trailer_back, trailer_mark and size again.
const uint8_t header_mark = 0x01;
const uint8_t trailer_mark = 0x00;
const uint16_t header_bytes = 3;   // the size and header_mark, before the name
const uint16_t data_offset = 18;   // from the name
const uint16_t trailer_back = 6;   // from the block's end, where the trailer starts
const uint16_t trailer_bytes = 3;  // trailer_mark and the size
const uint16_t min_size = 100;
const uint16_t max_size = 0xFFFF;  // the size is one 16-bit word
const uint16_t max_name = 8;

// Every byte that the locator, the address adjustment and the copy can touch
// lies in linear [reach_start, reach_start + reach_bytes): the scan covers
// scan_start..scan_end - 1 plus the name's length, the header starts 3 bytes
// before the name, and the adjusted segment is at least 0x1C1F (the first
// window's less one) and at most 0x23DF (the last window's and the paragraphs
// of its offsets), with offsets that wrap inside their segment:
// 0x1C1F0..0x33DEF. The tests load and compare this stretch.
const uint32_t reach_start = 0x1C000;
const uint32_t reach_bytes = 0x18000;

}  // namespace format
}  // namespace didi
