// The scan of the memory view. memchr finds the name's first byte, and a
// candidate is tested on the name's last byte before the rest is compared:
// near matches, which share a prefix with the name, fail there at once. Where
// candidates are dense, a window full of near matches, memchr's calls cost
// more than its scan, and with SSE2 the window's rest is searched for the
// first and the last byte together, sixteen positions at a time.
#include <string.h>

#include "memory_view.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace didi {
namespace {

// Whether the count bytes of text stand at bytes, its first and last aside.
bool middle_matches(const uint8_t* bytes, const char* text, uint8_t count) {
  return count <= 2 || memcmp(bytes + 1, text + 1, count - 2u) == 0;
}

#if defined(__SSE2__)

// The positions among the 16 from at whose first and last bytes are those of
// text, a bit each (bit k for at + k).
unsigned candidates(const uint8_t* at, __m128i first, __m128i last, uint8_t count) {
  __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + count - 1));
  __m128i both = _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last));
  return static_cast<unsigned>(_mm_movemask_epi8(both));
}

uint16_t find_dense(const uint8_t* bytes, uint16_t ofs, uint16_t end, const char* text,
                    uint8_t count) {
  __m128i first = _mm_set1_epi8(text[0]);
  __m128i last = _mm_set1_epi8(text[count - 1]);
  // The view runs on well past the window: loads beyond end stay inside it.
  for (; ofs < end; ofs = static_cast<uint16_t>(ofs + 16)) {
    unsigned mask = candidates(bytes + ofs, first, last, count);
    while (mask != 0) {
      unsigned at = ofs + static_cast<unsigned>(__builtin_ctz(mask));
      if (at >= end) return end;
      if (middle_matches(bytes + at, text, count)) return static_cast<uint16_t>(at);
      mask &= mask - 1;
    }
  }
  return end;
}

// Candidates a window may have before the rest of it is searched densely.
// A window of seven-byte near matches of an eight-byte name took 2.4, 3.0,
// 3.5, 5.5 and 8.4 us after 2, 4, 8, 16 and 32; 4 leaves memchr a window with
// a few stray first bytes, as most memory has.
const unsigned sparse_candidates = 4;

#endif

uint16_t find_in(const uint8_t* bytes, uint16_t ofs, uint16_t end, const char* text,
                 uint8_t count) {
  const uint8_t last = static_cast<uint8_t>(text[count - 1]);
  for (unsigned tried = 0; ofs < end; ++tried) {
#if defined(__SSE2__)
    if (tried == sparse_candidates) return find_dense(bytes, ofs, end, text, count);
#endif
    const void* hit = memchr(bytes + ofs, text[0], end - ofs);
    if (hit == nullptr) return end;
    ofs = static_cast<uint16_t>(static_cast<const uint8_t*>(hit) - bytes);
    if (bytes[ofs + count - 1] == last && middle_matches(bytes + ofs, text, count)) return ofs;
    ++ofs;
  }
  return end;
}

}  // namespace

uint16_t find_bytes(uint16_t seg, uint16_t ofs, uint16_t end, const char* text, uint8_t count) {
  return find_in(memory_view + (uint32_t{seg} * 16u - view_start), ofs, end, text, count);
}

}  // namespace didi
