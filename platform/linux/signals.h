// The signals that end the program, caught so that the terminal is put back
// and a hang-up gives its status: 0 once the string is saved, 2 before.
// While the save is under way they are blocked (ending_signals.h): one that
// comes acts only once the string is on storage or the old bytes are back.
#pragma once

#include "ending_signals.h"

namespace didi {

// The signals people send to end a program (a hang-up, Ctrl-C, Ctrl-\ and
// kill's SIGTERM), caught from the first line of main, so that a hang-up
// before the dialogue (while the machine is first read) still gives its
// status and line; one ignored when the program started (nohup) stays
// ignored. Six calls, some 600 instructions.
void catch_signals_sent_to_end();

// With keys from a terminal every ending signal is caught, to put the
// terminal back first; with keys from a pipe or a file there is nothing to
// put back, and their default action does the same: those sent to end a
// program are caught already. The 52 calls of sigaction cost 5,200
// instructions, a tenth of a scripted run.
void catch_ending_signals(bool keys_from_a_terminal);

}  // namespace didi
