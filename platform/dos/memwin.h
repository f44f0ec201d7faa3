// The memory window on DOS: real-mode memory reached directly through far
// pointers.
#pragma once
#include <i86.h>
#include <stdint.h>

#include "host.h"
#include "memory.h"

// The first offset from ofs on, below end, of segment seg at which the count
// bytes (1 to 254) at text stand; end if there is none (scan.asm).
extern "C" uint16_t far_find(uint16_t seg, uint16_t ofs, uint16_t end, const char* text,
                             uint16_t count);
#pragma aux far_find parm[ax][di][dx][si][cx] value[di] modify exact[ax bx cx dx si di es];

namespace didi {

inline uint8_t peek_byte(uint16_t seg, uint16_t ofs) {
  return *static_cast<const uint8_t __far*>(MK_FP(seg, ofs));
}

// Paragraphs first .. first + count - 1.
struct ParagraphSpan {
  uint16_t first;
  uint16_t count;
};

// The program's memory blocks: its own and its environment's (which ends
// with its path), each with the paragraph before it where DOS keeps the
// block's owner and, on DOS 4 and later, the program's name.
extern ParagraphSpan own_spans[2];

// Finds the program's blocks; the startup code has noted its own.
void find_own_memory();

// Paragraph numbers wrap at 1 MiB as the 8086's addresses do.
inline bool in_span(const ParagraphSpan& span, uint16_t paragraph) {
  return static_cast<uint16_t>(paragraph - span.first) < span.count;
}

// Whether seg:ofs lies in the program's own memory.
inline bool own_memory(uint16_t seg, uint16_t ofs) {
  uint16_t paragraph = static_cast<uint16_t>(seg + (ofs >> 4));
  return in_span(own_spans[0], paragraph) || in_span(own_spans[1], paragraph);
}

// The program's own memory holds the name typed, the program's name and its
// path: matches there are passed over.
inline uint16_t find_bytes(uint16_t seg, uint16_t ofs, uint16_t end, const char* text,
                           uint8_t count) {
  for (; ofs < end; ++ofs) {
    ofs = far_find(seg, ofs, end, text, count);
    if (ofs == end || !own_memory(seg, ofs)) break;
  }
  return ofs;
}

}  // namespace didi
