/*
 * Reads the view by real-mode address, taking view_start off the linear one.
 */
#include "memory_view.h"

namespace didi {

const uint8_t* memory_view = nullptr;

uint8_t peek_byte(uint16_t seg, uint16_t ofs) {
  return memory_view[uint32_t{seg} * 16u + ofs - view_start];
}

}  // namespace didi
