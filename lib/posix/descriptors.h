// Standard input, output and error, made sure of before anything is opened:
// a descriptor the shell closed would otherwise go to the memory image, and
// the program's output into it.
#pragma once

namespace didi {

// Puts /dev/null in place of each of descriptors 0, 1 and 2 that is closed.
void guard_standard_descriptors();

// Whether descriptor fd (0, 1 or 2) was closed when the guard looked.
bool was_closed(int fd);

}  // namespace didi
