// The command line of the Linux program.
#pragma once

namespace didi {

// The memory to work on: an image, or a running machine's stub.
struct Memory {
  const char* image;  // or null
  const char* stub;   // HOST:PORT, or null
};

// Handles --help and --version (ending the process with status 0) and usage
// errors (status 2); returns the memory to use: --gdb's machine, else the
// image argument, else $DIDI_MEMORY, else memory.img.
Memory memory_from_arguments(int argc, char** argv);

}  // namespace didi
