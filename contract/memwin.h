// Real-mode memory as the core reaches it: every platform implements these,
// out of line, so that the core is compiled once for all the platforms its
// compiler builds. The calls cost little: the scan is one find_bytes a
// window, and the checks of a block are six peek_bytes.
#pragma once
#include <stdint.h>

#include "address.h"

namespace didi {

// The byte at the linear address that seg:ofs names.
uint8_t peek_byte(uint16_t seg, uint16_t ofs);

// The first offset from ofs on, below end, of segment seg at which the count
// bytes (at least 1) of text stand; end if there is none. The bytes compared
// may run past end. Memory of the program's own, where the platform has some
// in the scanned stretch, is passed over.
uint16_t find_bytes(uint16_t seg, uint16_t ofs, uint16_t end, const char* text, uint8_t count);

// Copies text and its NUL to successive offsets of dest's segment, wrapping
// within it; returns dest.
FarAddress _fstrcpy(FarAddress dest, const char* text);

}  // namespace didi
