/*
 * Works back from the data area's address to the file's header and trailer, cuts each stretch into
 * runs that do not wrap, and has the caller's MemoryNow compare them with the view.
 */
#include "found_block.h"

#include "memory_view.h"

namespace didi {
namespace {

bool span_as_found(FarAddress at, uint32_t count, MemoryNow& now) {
  Run runs[max_pieces];
  split(at, count, runs);
  for (const Run& run : runs) {
    if (run.count != 0 &&
        !now.matches(run.at, run.count, memory_view + (run.at.value - view_start)))
      return false;
  }
  return true;
}

}  // namespace

void split(FarAddress at, uint32_t count, Run (&runs)[max_pieces]) {
  uint32_t linear = uint32_t{at.seg} * 16u;
  // With ofs 0xFFF0 and count 0x20, 0x10 bytes fit before the segment's end and the other 0x10
  // start at its offset 0.
  uint32_t first = 0x10000u - at.ofs < count ? 0x10000u - at.ofs : count;
  runs[0] = Run{{linear + at.ofs}, nullptr, first};
  runs[1] = Run{{linear}, nullptr, count - first};
}

bool block_as_found(FarAddress dest, MemoryNow& now) {
  using namespace format;
  uint16_t name = static_cast<uint16_t>(dest.ofs - data_offset);
  FarAddress header = {dest.seg, static_cast<uint16_t>(name - header_bytes)};
  // The size is stored low byte first.
  uint16_t size = static_cast<uint16_t>(peek_byte(header.seg, header.ofs) |
                                        peek_byte(header.seg, header.ofs + 1u) << 8);
  FarAddress trailer = {dest.seg, static_cast<uint16_t>(name + size - trailer_back)};
  return span_as_found(header, most_checked, now) && span_as_found(trailer, trailer_bytes, now);
}

}  // namespace didi
