// Raw mode for the terminal, and its settings put back on every way out and
// around a stop by job control.
#pragma once
#include <stdint.h>

namespace didi {

// Puts the terminal on fd into raw mode; it is put back into raw mode when
// the program continues after a stop, and then redraw is called (the shell
// has written over the screen; it runs in a signal handler).
void enter_raw_mode(int fd, void (*redraw)());

// Puts the terminal back as it was; safe in a signal handler, and nothing
// when raw mode was never entered.
void restore_terminal();

// Whether the terminal is in raw mode, that is keys come from a terminal.
bool in_raw_mode();

// Whether byte is the terminal's suspend key (Ctrl-Z) and the shell has job
// control; raw mode makes it a key, so the program stops itself for it.
bool is_stop_key(uint8_t byte);
void stop_for_job_control();

}  // namespace didi
