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

// The first offset from ofs on, below end, of segment seg at which the
// count bytes (at least 1) of text stand; end if there is none. The bytes
// compared may run past end; the image holds no memory of the program's own.
inline uint16_t find_bytes(uint16_t seg, uint16_t ofs, uint16_t end, const char* text,
                           uint8_t count) {
  const uint8_t* bytes = real_memory + uint32_t{seg} * 16u;
  // memchr finds the first byte fast (memmem is slower on such short names).
  while (ofs < end) {
    const void* hit = memchr(bytes + ofs, text[0], end - ofs);
    if (hit == nullptr) return end;
    ofs = static_cast<uint16_t>(static_cast<const uint8_t*>(hit) - bytes);
    if (memcmp(bytes + ofs + 1, text + 1, count - 1u) == 0) return ofs;
    ++ofs;
  }
  return end;
}

// Copies text and its NUL to successive offsets of dest's segment.
FarAddress _fstrcpy(FarAddress dest, const char* text);

}  // namespace didi
