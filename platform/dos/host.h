// What the DOS program's parts tell each other about the run. start_console
// also keeps DOS from acting on Ctrl-C.
#pragma once
#include <stdint.h>

#include "commit.h"

// Set by the startup code: the program's memory block, from its PSP to the
// top of its stack; the DOS version, major in the high byte (2 or later);
// and a flag that the critical error handler sets. start_console takes the
// Ctrl-Break vector for break_key and keeps the old one in
// saved_break_vector, which the critical error handler puts back when DOS is
// about to end the program.
extern "C" uint16_t own_first_paragraph;
extern "C" uint16_t own_paragraphs;
extern "C" uint16_t dos_version;
extern "C" volatile uint8_t critical_error;
extern "C" uint32_t saved_break_vector;
extern "C" void break_key();
