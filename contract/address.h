// A real-mode segment:offset pair; it names linear address seg * 16 + ofs.
#pragma once
#include <stdint.h>

namespace didi {

struct FarAddress {
  uint16_t seg;
  uint16_t ofs;
};

// The place seg * 16 + ofs that a FarAddress names, as a running machine's
// debugging stub takes it; never an offset of an image file, though byte k
// of an image is linear address k.
struct LinearAddress {
  uint32_t value;
};

}  // namespace didi
