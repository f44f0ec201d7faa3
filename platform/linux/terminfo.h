// The terminal's own "clear screen" sequence, from its terminfo entry.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace didi {

// Extracts the clear capability from a compiled terminfo entry, without its
// padding. Returns its length, or 0 when the entry is malformed or lacks it.
size_t terminfo_clear(const uint8_t* entry, size_t size, char* out, size_t capacity);

// Looks up the entry of $TERM in the usual places; returns the length of the
// sequence written to out, 0 when the entry has no clear capability, or -1
// when no entry is found.
long find_clear_sequence(char* out, size_t capacity);

}  // namespace didi
