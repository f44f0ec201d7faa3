// A real-mode segment:offset pair; it names linear address seg * 16 + ofs.
#pragma once
#include <stdint.h>

namespace didi {

struct FarAddress {
  uint16_t seg;
  uint16_t ofs;
};

}  // namespace didi
