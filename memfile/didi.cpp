/*
 * Finds a memory file by its name in segmented memory and checks that it has the expected size.
 * open_file searches for the name, has address_modif rewrite the address so that 16-bit offsets
 * reach the block, compares header and trailer, and only then moves on to the data. The steps
 * depend on that order, and the address is handed along through the caller's two pointers.
 */
#include "didi.h"

#include "console.h"
#include "format.h"
#include "memwin.h"

namespace didi {
namespace {

using format::data_offset;
using format::header_bytes;
using format::header_mark;
using format::scan_end_seg;
using format::scan_first_seg;
using format::trailer_back;
using format::trailer_mark;
using format::window_bytes;
using format::window_paragraphs;

// The last window is cut short where the scanned stretch ends.
uint16_t window_end(uint16_t seg) {
  // Needs seg below scan_end_seg, or the difference wraps; the search loop sees to that.
  uint16_t paragraphs_left = static_cast<uint16_t>(scan_end_seg - seg);
  return paragraphs_left >= window_paragraphs ? window_bytes
                                              : static_cast<uint16_t>(paragraphs_left * 16);
}

bool byte_is(uint16_t seg, uint16_t ofs, uint8_t value) {
  return peek_byte(seg, ofs) == value;
}

// ofs is the name's offset. The size must stand on both sides, low byte first, and the offsets
// must not wrap, which is why address_modif comes before.
bool block_matches(uint16_t seg, uint16_t ofs, uint16_t size) {
  uint8_t low = static_cast<uint8_t>(size & 0xFF);
  uint8_t high = static_cast<uint8_t>(size >> 8);
  uint16_t end = static_cast<uint16_t>(ofs + size);
  return byte_is(seg, static_cast<uint16_t>(ofs - header_bytes + 2), header_mark) &&
         byte_is(seg, static_cast<uint16_t>(ofs - header_bytes + 1), high) &&
         byte_is(seg, static_cast<uint16_t>(ofs - header_bytes), low) &&
         byte_is(seg, static_cast<uint16_t>(end - trailer_back), trailer_mark) &&
         byte_is(seg, static_cast<uint16_t>(end - trailer_back + 1), low) &&
         byte_is(seg, static_cast<uint16_t>(end - trailer_back + 2), high);
}

}  // namespace

// ofs counts for the first window only; later ones start at 0. At most 255 bytes of str are
// compared.
int16_t search_string(const char* str, uint16_t seg, uint16_t ofs, uint16_t* r_seg,
                      uint16_t* r_ofs) {
  uint8_t length = 0;
  while (length < 0xFF && str[length] != 0) ++length;
  if (length != 0) {
    for (; seg < scan_end_seg; seg = static_cast<uint16_t>(seg + window_paragraphs), ofs = 0) {
      uint16_t end = window_end(seg);
      uint16_t found = find_bytes(seg, ofs, end, str, length);
      if (found < end) {
        *r_seg = seg;
        *r_ofs = found;
        return 0;
      }
    }
  }
  *r_seg = 0;
  *r_ofs = 0;
  return 1;
}

// The linear address stays the same. A name too close to the segment's start borrows a paragraph
// for its header: 0x2000:0x0001 becomes 0x1FFF:0x0011.
void address_modif(uint16_t* seg, uint16_t* ofs, uint16_t fsize) {
  if (*ofs < header_bytes) {
    *seg = static_cast<uint16_t>(*seg - 1);
    *ofs = static_cast<uint16_t>(*ofs + 16);
  } else if (*ofs > 0xFFFF - fsize) {
    // Here ofs + fsize would pass 0xFFFF. For 0x2000:0xF800 and a size of 0x1000 the header starts
    // at 0xF7FD, so the result is 0x2F7F:0x0010.
    puts("Address modif may fail.");
    // Move whole paragraphs into the segment but keep the header below the
    // name: the offset becomes 3..18, as small as it can be.
    uint16_t block_start = static_cast<uint16_t>(*ofs - header_bytes);
    *seg = static_cast<uint16_t>(*seg + block_start / 16);
    *ofs = static_cast<uint16_t>(block_start % 16 + header_bytes);
  }
}

int16_t open_file(const char* FileName, uint16_t FileSize, uint16_t* r_segP, uint16_t* r_ofsP) {
  if (search_string(FileName, scan_first_seg, 0, r_segP, r_ofsP) != 0) return file_not_found;
  address_modif(r_segP, r_ofsP, FileSize);
  // Only the first occurrence of the name is checked. On a mismatch the caller is left with the
  // name's address, not that of the data.
  if (!block_matches(*r_segP, *r_ofsP, FileSize)) return file_size_mismatch;
  *r_ofsP = static_cast<uint16_t>(*r_ofsP + data_offset);
  return file_found;
}

}  // namespace didi
