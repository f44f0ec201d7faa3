// The memory file the locator found, as both memory backends check it at the
// save: the runs of linear addresses its bytes take, and whether memory
// still holds it as the view was read.
#pragma once
#include <stdint.h>

#include "address.h"
#include "format.h"
#include "shared_image.h"

namespace didi {

// count bytes of memory at a linear address.
typedef Span<LinearAddress> Run;

// The count bytes from at on as runs of linear addresses: offsets wrap
// within the segment, so there may be two (the second may be empty).
void split(FarAddress at, uint32_t count, Run (&runs)[max_pieces]);

// The most bytes one check compares: a header and the bytes from the name to
// the data area, which hold any name the dialogue takes.
const uint32_t most_checked = format::header_bytes + format::data_offset;

// Memory as it is now, to compare with the view.
class MemoryNow {
 public:
  // Whether memory has the count bytes (at most most_checked) of as_found
  // at at now.
  virtual bool matches(LinearAddress at, uint32_t count, const uint8_t* as_found) = 0;

 protected:
  ~MemoryNow() = default;
};

// Whether the memory file whose data area is at dest is as the locator found
// it: its header, the bytes from its name to the data area and its trailer,
// against the view.
bool block_as_found(FarAddress dest, MemoryNow& now);

}  // namespace didi
