// The memory view in the page's module, its own bytes rather than a pointer
// to them (a load less at every read): the page writes the image's stretch
// here before the run.
#pragma once
#include <stdint.h>

#include "memory_view.h"

namespace didi {
namespace web {

extern uint8_t page_view[view_bytes];

}  // namespace web
}  // namespace didi
