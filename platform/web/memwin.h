// The memory window in the page: the stretch of real-mode memory that the
// program can reach, a copy of the image's bytes that the page puts in the
// module before the run, 0xFF past the image's end as unpopulated memory
// reads. The one write goes to the page as well (page::save).
#pragma once
#include <stdint.h>

#include "format.h"
#include "memory.h"

namespace didi {

const uint32_t view_start = format::reach_start;
const uint32_t view_bytes = format::reach_bytes;

// Linear address view_start + k is memory_view[k].
extern uint8_t memory_view[view_bytes];

}  // namespace didi
