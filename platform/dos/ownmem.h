// The program's own memory on DOS, which the memory window's scan passes
// over, and the scan itself.
#pragma once
#include <stdint.h>

// The first offset from ofs on, below end, of segment seg at which the count
// bytes (1 to 254) at text stand outside the program's own memory; end if
// there is none (scan.asm).
extern "C" uint16_t far_find(uint16_t seg, uint16_t ofs, uint16_t end, const char* text,
                             uint16_t count);
#pragma aux far_find parm[ax][di][dx][si][cx] value[di] modify exact[ax bx dx di es];

namespace didi {

// Paragraphs first .. first + count - 1.
struct ParagraphSpan {
  uint16_t first;
  uint16_t count;
};

// The program's memory blocks: its own and its environment's (which ends
// with its path), each with the paragraph before it where DOS keeps the
// block's owner and, on DOS 4 and later, the program's name. The scan
// passes over matches there.
extern "C" ParagraphSpan own_spans[2];

// Finds the program's blocks; the startup code has noted its own.
void find_own_memory();

}  // namespace didi
