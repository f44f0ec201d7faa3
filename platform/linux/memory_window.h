// Real-mode memory as bytes in this process: linear address k is
// real_memory[k]. The bytes always cover every address a segment:offset pair
// can name, so a read needs no check; where the backing store ends, they are
// 0xFF, as unpopulated memory reads.
#pragma once
#include <stdint.h>
#include <string.h>

#include "address.h"

namespace didi {

// One past the highest linear address a pair can name (0xFFFF:0xFFFF).
const uint32_t real_mode_bytes = 0xFFFFu * 16u + 0x10000u;

extern const uint8_t* real_memory;

inline uint8_t peek_byte(uint16_t seg, uint16_t ofs) {
  return real_memory[uint32_t{seg} * 16u + ofs];
}

// The first offset from ofs on, below end, of segment seg that holds value;
// end if there is none. The image holds no memory of the program's own.
inline uint16_t find_byte(uint16_t seg, uint16_t ofs, uint16_t end, uint8_t value) {
  if (ofs >= end) return end;
  const uint8_t* bytes = real_memory + uint32_t{seg} * 16u;
  const void* found = memchr(bytes + ofs, value, end - ofs);
  return found == nullptr ? end : static_cast<uint16_t>(static_cast<const uint8_t*>(found) - bytes);
}

// Copies text and its NUL to successive offsets of dest's segment.
FarAddress _fstrcpy(FarAddress dest, const char* text);

}  // namespace didi
