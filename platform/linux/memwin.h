// The memory window on Linux: real-mode memory as bytes in this process, a
// view of the stretch that the program can reach, exactly that long, so that
// a read outside it is a fault the sanitizers see. Where the backing store
// ends, the bytes are 0xFF, as unpopulated memory reads.
#pragma once
#include <stdint.h>

#include "format.h"
#include "memory.h"

namespace didi {

// The view holds the stretch a found memory file can reach.
const uint32_t view_start = format::reach_start;
const uint32_t view_bytes = format::reach_bytes;

// Linear address view_start + k is memory_view[k].
extern const uint8_t* memory_view;

}  // namespace didi
