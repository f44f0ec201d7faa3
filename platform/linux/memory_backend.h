// What backs the memory window on Linux: a memory image, or the memory of a
// running machine reached through its debugging stub. Opening one reads the
// stretch the program can reach into the view; on failure it says so and
// ends the process with status 2.
#pragma once

#include "address.h"

namespace didi {

// The image at path, opened for writing.
void open_memory_image(const char* path);

// The machine whose stub listens at address, HOST:PORT.
void open_memory_live(const char* address);

// The one copy into memory, as the backend opened makes it; _fstrcpy hands it
// over once the output shown so far is written out.
extern void (*copy_to_memory)(FarAddress dest, const char* text);

}  // namespace didi
