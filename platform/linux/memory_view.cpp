#include "memory_window.h"

namespace didi {

MemoryView memory_view{nullptr, 0};

}  // namespace didi
