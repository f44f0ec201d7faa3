#include "memory_window.h"

namespace didi {

FarAddress _fstrcpy(FarAddress dest, const char* text) {
  uint16_t ofs = dest.ofs;  // wraps within the segment, as the machine does
  do {
    poke_byte(dest.seg, ofs++, static_cast<uint8_t>(*text));
  } while (*text++ != 0);
  return dest;
}

}  // namespace didi
