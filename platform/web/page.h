// What the page does for the program: the functions the module imports from
// it, all from the module "page". A function missing from the page is a
// link error when the page is instantiated, not a silent no-op.
#pragma once
#include <stdint.h>

#define DIDI_FROM_PAGE(name) __attribute__((import_module("page"), import_name(#name)))

namespace didi {
namespace page {

// Shows count bytes of output on the device's screen.
DIDI_FROM_PAGE(write_out) void write_out(const char* bytes, uint32_t count);

// Clears the device's screen.
DIDI_FROM_PAGE(clear_screen) void clear_screen();

// Waits for a key: a keypad key or a PC key as the BIOS gives it, the
// character in the low byte and the scan code in the high byte. The module
// is unwound while the page waits, and wound back when a key comes.
DIDI_FROM_PAGE(wait_key) uint32_t wait_key();

// The string and its NUL, count bytes, go to linear address at onwards,
// except that the offset wraps within its segment: ofs is where the first
// byte goes in the segment that starts at linear segment_base. Does not
// return when they would reach past the end of the image.
DIDI_FROM_PAGE(save)
void save(uint32_t segment_base, uint32_t ofs, const char* bytes, uint32_t count);

// The run is over with the given status; does not return.
DIDI_FROM_PAGE(finish) void finish(int32_t status);

}  // namespace page
}  // namespace didi
