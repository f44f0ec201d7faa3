#include "memory_window.h"

namespace didi {

const uint8_t* real_memory = nullptr;

}  // namespace didi
