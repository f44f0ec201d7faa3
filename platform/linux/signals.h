// The signals that end the program, caught so that the terminal is put back
// and a hang-up gives its status: 0 once the string is saved, 2 before.
// While the save is under way they are blocked (ending_signals.h): one that
// comes acts only once the string is on storage or the old bytes are back.
#pragma once

#include "ending_signals.h"

namespace didi {

// With keys from a terminal every ending signal is caught, to put the
// terminal back first; with keys from a pipe or a file there is nothing to
// put back, and their default action does the same: only a hang-up is
// caught, for its status. The 52 calls of sigaction cost 5,200
// instructions, a tenth of a scripted run.
void catch_ending_signals(bool keys_from_a_terminal);

}  // namespace didi
