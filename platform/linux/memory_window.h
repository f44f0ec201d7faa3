// Real-mode memory as a view over bytes: linear address k is bytes[k]; past
// the end every byte reads as 0xFF, as unpopulated memory does.
#pragma once
#include <stdint.h>

#include "address.h"

namespace didi {

struct MemoryView {
  const uint8_t* bytes;
  uint32_t size;
};

extern MemoryView memory_view;

inline uint8_t peek_byte(uint16_t seg, uint16_t ofs) {
  uint32_t linear = uint32_t{seg} * 16u + ofs;
  return linear < memory_view.size ? memory_view.bytes[linear] : 0xFF;
}

// Copies text and its NUL to successive offsets of dest's segment.
FarAddress _fstrcpy(FarAddress dest, const char* text);

}  // namespace didi
