// The memory view: real-mode memory as bytes in this process, the stretch
// that the program can reach, exactly that long, so that a read outside it
// is a fault the sanitizers see. Where the backing store ends, the bytes are
// 0xFF, as unpopulated memory reads. Linux's didi fills it from an image or
// a running machine, the page from the image chosen, the tools and tests
// from bytes of their own; memory_view.cpp reads it for the core.
#pragma once
#include <stdint.h>

#include "format.h"
#include "memwin.h"

namespace didi {

// The view holds the stretch a found memory file can reach.
const uint32_t view_start = format::reach_start;
const uint32_t view_bytes = format::reach_bytes;

// Linear address view_start + k is memory_view[k].
extern const uint8_t* memory_view;

}  // namespace didi
