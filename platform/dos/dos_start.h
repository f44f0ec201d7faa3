// What the startup code calls: dos_main of the program being built.
#pragma once

extern "C" [[noreturn]] void dos_main();

namespace didi {

// Finds out whether standard input and output are the console.
void start_console();

}  // namespace didi
