// The command line of the Linux program.
#pragma once

namespace didi {

// Handles --help and --version (ending the process with status 0) and usage
// errors (status 2); returns the memory image to use: the argument, else
// $DIDI_MEMORY, else memory.img.
const char* image_from_arguments(int argc, char** argv);

}  // namespace didi
