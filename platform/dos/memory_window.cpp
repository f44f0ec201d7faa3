#include "memory_window.h"

namespace didi {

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
