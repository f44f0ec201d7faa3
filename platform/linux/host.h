// The Linux host behind the console and the memory window.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "commit.h"

namespace didi {

// Reads the memory image at path and opens it for writing; on failure
// reports it and ends the process with status 2.
void open_memory_image(const char* path);

// Whether mark_saved has been called.
bool saved();

// Writes one line to standard error, "didi: object: what: reason" (object
// and reason left out where they are null), restores the terminal and ends
// the process with status 2.
[[noreturn]] void host_failure(const char* object, const char* what, const char* reason);

// Catches the signals that end the program, so that the terminal is put back
// and a hang-up ends with status 0 once the string is saved and 2 before.
// While the save is under way they are held: one that comes acts only once
// the string is on storage or the old bytes are back.
void catch_ending_signals();
void hold_ending_signals();
void release_ending_signals();

// Puts the terminal on fd into raw mode; it is restored on every way out,
// and put back into raw mode when the program continues after a stop.
void enter_raw_mode(int fd);
void restore_terminal();

// Clears the terminal and writes again what it showed since it was last
// cleared, after a stop; safe in a signal handler.
void show_screen_again();

// Whether byte is the terminal's suspend key (Ctrl-Z) and the shell has job
// control; raw mode makes it a key, so the program stops itself for it.
bool is_stop_key(uint8_t byte);
void stop_for_job_control();

}  // namespace didi
