// The program's dialogue.
#pragma once
#include <stdint.h>

#include "address.h"

namespace didi {

// The longest entries the dialogue reads, besides the name's
// (format::max_name): the size's digits and the example string.
const uint8_t max_size_digits = 5;
const uint8_t max_example = 40;

// The data area found and verified, as the dialogue shows it and copies the
// string to; 0:0 until then. A platform that marks it (the page's map) reads
// it here.
extern FarAddress DataP;

// Runs the whole dialogue; returns 0 after a successful copy. A refusal ends
// the process with status 1.
int16_t main();

// Waits for any key, consuming both codes of an extended key.
void anykey();

// The value of the decimal number at the start of text, after white space and
// an optional sign, accumulated in 32 bits; no digits give 0.
int32_t atoi(const char* text);

}  // namespace didi
