// Key codes from standard input: decoded from a terminal's bytes, or one
// code a byte when it is redirected.
#pragma once
#include <stdint.h>

namespace didi {

// Finds out whether standard input is a terminal.
void start_keyboard();
bool keys_from_terminal();

// The next key code, or console.h's end_of_input once there are no more: the
// input has ended, or the terminal was closed. A read error on redirected
// input ends the run (status 2).
uint16_t next_key();

}  // namespace didi
