// What the DOS program's parts tell each other about the run.
#pragma once
#include <stdint.h>

namespace didi {

// Finds out what standard input and output are, and keeps DOS from acting on
// Ctrl-C; every exit puts the console back as it was.
void start_console();

// Writes out everything shown so far: a failure to show it must still leave
// memory untouched.
void commit_output();

// The string has been copied: whatever happens now, the run has succeeded.
void mark_saved();

}  // namespace didi

// Set by the startup code: the program's memory block, from its PSP to the
// top of its stack; the DOS version, major in the high byte (2 or later);
// and a flag that the critical error handler sets.
extern "C" uint16_t own_first_paragraph;
extern "C" uint16_t own_paragraphs;
extern "C" uint16_t dos_version;
extern "C" volatile uint8_t critical_error;
