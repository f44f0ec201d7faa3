// The keypad line editor.
#pragma once
#include <stdint.h>

namespace didi {

// Input modes: letter mode in upper or lower case, or digit mode.
const uint8_t letters_upper = 0;
const uint8_t letters_lower = 1;
const uint8_t digits_only = 2;

// Reads up to size characters into str (which holds size + 1 bytes), echoing
// each one as it is stored, and ends the text with a NUL.
void get_str(char* str, int16_t size, uint8_t mode);

}  // namespace didi
