// Real-mode memory as bytes in this process: a view of the stretch that the
// program can reach, exactly that long, so that a read outside it is a fault
// the sanitizers see. Where the backing store ends, the bytes are 0xFF, as
// unpopulated memory reads.
#pragma once
#include <stdint.h>

#include "address.h"
#include "format.h"

namespace didi {

// The view holds the stretch a found memory file can reach.
const uint32_t view_start = format::reach_start;
const uint32_t view_bytes = format::reach_bytes;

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
