// The memory window on DOS: real-mode memory reached directly through far
// pointers.
#include <i86.h>

#include "host.h"
#include "machine.h"
#include "memwin.h"
#include "ownmem.h"

namespace didi {

ParagraphSpan own_spans[2];

uint8_t peek_byte(uint16_t seg, uint16_t ofs) {
  return *static_cast<const uint8_t __far*>(MK_FP(seg, ofs));
}

uint16_t find_bytes(uint16_t seg, uint16_t ofs, uint16_t end, const char* text, uint8_t count) {
  return far_find(seg, ofs, end, text, count);
}

void find_own_memory() {
  own_spans[0].first = static_cast<uint16_t>(own_first_paragraph - 1);
  own_spans[0].count = static_cast<uint16_t>(own_paragraphs + 1);
  // DS is the PSP, which names the environment's segment (0: none);
  // the block's header gives its size in paragraphs at 3.
  uint16_t environment = *reinterpret_cast<const uint16_t*>(machine::psp_environment);
  if (environment == 0) return;
  uint16_t header = static_cast<uint16_t>(environment - 1);
  uint16_t paragraphs = static_cast<uint16_t>(peek_byte(header, 3) | peek_byte(header, 4) << 8);
  own_spans[1].first = header;
  own_spans[1].count = static_cast<uint16_t>(paragraphs + 1);
}

FarAddress _fstrcpy(FarAddress dest, const char* text) {
  commit_output();
  uint16_t ofs = dest.ofs;  // wraps within the segment, as the machine does
  do {
    *static_cast<uint8_t __far*>(MK_FP(dest.seg, ofs++)) = static_cast<uint8_t>(*text);
  } while (*text++ != 0);
  mark_saved();
  return dest;
}

}  // namespace didi
