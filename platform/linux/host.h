// The Linux host behind the console and the memory window.
#pragma once

namespace didi {

// Maps the memory image at path for reading and opens it for writing; on
// failure reports it and ends the process with status 2.
void open_memory_image(const char* path);

// Sets up key input and output on standard input and output.
void start_console();

// Writes one line "didi: what" to standard error, restores the terminal and
// ends the process with status 2.
[[noreturn]] void host_failure(const char* what, const char* detail);

// Puts the terminal on fd into raw mode; it is restored on every way out.
void enter_raw_mode(int fd);
void restore_terminal();

}  // namespace didi
