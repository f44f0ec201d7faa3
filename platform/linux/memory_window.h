// Real-mode memory as bytes in this process: a view of the stretch that the
// program can reach, exactly that long, so that a read outside it is a fault
// the sanitizers see. Where the backing store ends, the bytes are 0xFF, as
// unpopulated memory reads.
#pragma once
#include <stdint.h>

#include "address.h"

namespace didi {

// Every byte that the locator, the address adjustment and the copy can touch
// lies in linear [view_start, view_start + view_bytes): the scan covers
// 0x1C200..0x23BFF plus the name's length, the header starts 3 bytes before
// the name, and the adjusted segment is at least 0x1C1F (the first window's
// less one) and at most 0x23DF (the last window's and the paragraphs of its
// offsets), with offsets that wrap inside their segment: 0x1C1F0..0x33DEF.
const uint32_t view_start = 0x1C000;
const uint32_t view_bytes = 0x18000;

// Linear address view_start + k is memory_view[k].
extern const uint8_t* memory_view;

inline uint8_t peek_byte(uint16_t seg, uint16_t ofs) {
  return memory_view[uint32_t{seg} * 16u + ofs - view_start];
}

// The first offset from ofs on, below end, of segment seg at which the
// count bytes (at least 1) of text stand; end if there is none. The bytes
// compared may run past end; the image holds no memory of the program's own.
uint16_t find_bytes(uint16_t seg, uint16_t ofs, uint16_t end, const char* text, uint8_t count);

// Copies text and its NUL to successive offsets of dest's segment.
FarAddress _fstrcpy(FarAddress dest, const char* text);

}  // namespace didi
