// What the terminal shows since it was last cleared, kept so that it can be
// written again after a stop, when the shell has written over it.
#pragma once
#include <stddef.h>

namespace didi {

// Finds the terminal's clear sequence: its terminfo entry's, a line end for
// a terminal that cannot clear, ANSI's when no entry is found.
void start_screen();

// Brackets every write to the terminal, so that a redraw never lands inside
// one; what is written in between is remembered as shown.
void begin_writing(const char* bytes, size_t count);
void end_writing();

// The bytes that clear the terminal; what it shows is forgotten.
const char* clear_screen(size_t* length);

// Clears the terminal and writes what it showed again; safe in a signal
// handler, and left to the writer when one is under way.
void show_screen_again();

}  // namespace didi
