// Real-mode memory reached directly through the FS segment register, so that
// DS and ES, which the compiler relies on, are never touched.
#pragma once
#include <stdint.h>

#include "address.h"

namespace didi {

inline uint8_t peek_byte(uint16_t seg, uint16_t ofs) {
  uint8_t value;
  __asm__ volatile(
      "mov %w1, %%fs\n\t"
      "movb %%fs:(%k2), %0"
      : "=q"(value)
      : "r"(seg), "r"(uint32_t{ofs}));
  return value;
}

inline void poke_byte(uint16_t seg, uint16_t ofs, uint8_t value) {
  __asm__ volatile(
      "mov %w0, %%fs\n\t"
      "movb %2, %%fs:(%k1)"
      :
      : "r"(seg), "r"(uint32_t{ofs}), "q"(value)
      : "memory");
}

// Copies text and its NUL to successive offsets of dest's segment.
FarAddress _fstrcpy(FarAddress dest, const char* text);

}  // namespace didi
