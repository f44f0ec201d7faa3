// Real-mode memory reached directly through far pointers.
#pragma once
#include <i86.h>
#include <stdint.h>

#include "address.h"
#include "host.h"

// The offset of the first byte equal to value in count bytes from seg:ofs, or
// ofs + count if there is none; count is not 0. REPNE SCASB, the 8086's own
// search, takes 15 clocks a byte where a compiled loop takes some 55.
uint16_t far_scan_bytes(uint16_t seg, uint16_t ofs, uint16_t count, uint8_t value);
// clang-format off
#pragma aux far_scan_bytes = \
    "repne scasb" \
    "jne end_of_range" \
    "dec di" \
    "end_of_range:" \
    parm [es] [di] [cx] [al] value [di] modify exact [cx di];
// clang-format on

namespace didi {

inline uint8_t peek_byte(uint16_t seg, uint16_t ofs) {
  return *static_cast<const uint8_t __far*>(MK_FP(seg, ofs));
}

// Whether seg:ofs lies in the program's own memory. Paragraph numbers wrap at
// 1 MiB as the 8086's addresses do.
inline bool own_memory(uint16_t seg, uint16_t ofs) {
  uint16_t paragraph = static_cast<uint16_t>(seg + (ofs >> 4));
  return static_cast<uint16_t>(paragraph - own_first_paragraph) < own_paragraphs;
}

// The first offset from ofs on, below end, of segment seg that holds value
// outside the program's own memory (where the name typed lies); end if there
// is none.
inline uint16_t find_byte(uint16_t seg, uint16_t ofs, uint16_t end, uint8_t value) {
  for (; ofs < end; ++ofs) {
    ofs = far_scan_bytes(seg, ofs, static_cast<uint16_t>(end - ofs), value);
    if (ofs == end || !own_memory(seg, ofs)) break;
  }
  return ofs;
}

// Copies text and its NUL to successive offsets of dest's segment.
FarAddress _fstrcpy(FarAddress dest, const char* text);

}  // namespace didi
