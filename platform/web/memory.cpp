// The memory window's scan and its one write. The module has no C library:
// the scan compares bytes itself. A miss over the whole window, from the
// Enter after the size to the refusal's key wait, took 0.04 ms in V8 with
// every byte a candidate (the name's first byte), 0.02 ms with none.
#include "commit.h"
#include "memory_view.h"
#include "page.h"
#include "page_view.h"

namespace didi {

uint8_t web::page_view[view_bytes];

namespace {

bool stands_at(const uint8_t* bytes, const char* text, uint8_t count) {
  for (uint8_t i = 0; i < count; ++i) {
    if (bytes[i] != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

}  // namespace

uint8_t peek_byte(uint16_t seg, uint16_t ofs) {
  return web::page_view[uint32_t{seg} * 16u + ofs - view_start];
}

uint16_t find_bytes(uint16_t seg, uint16_t ofs, uint16_t end, const char* text, uint8_t count) {
  const uint8_t* bytes = web::page_view + (uint32_t{seg} * 16u - view_start);
  for (; ofs < end; ++ofs) {
    if (stands_at(bytes + ofs, text, count)) return ofs;
  }
  return end;
}

FarAddress _fstrcpy(FarAddress dest, const char* text) {
  commit_output();
  uint32_t count = 0;
  while (text[count] != 0) ++count;
  ++count;  // and the NUL
  uint32_t segment_base = uint32_t{dest.seg} * 16u;
  // The page refuses first if the image cannot take every byte.
  page::save(segment_base, dest.ofs, text, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t ofs = static_cast<uint16_t>(dest.ofs + i);
    web::page_view[segment_base + ofs - view_start] = static_cast<uint8_t>(text[i]);
  }
  mark_saved();
  return dest;
}

}  // namespace didi
