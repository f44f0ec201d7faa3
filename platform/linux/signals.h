// The signals that end the program, caught for every kind of input, so that
// the terminal is put back and a hang-up gives its status: 0 once the string
// is saved, 2 before. While the save is under way they are held: one that
// comes acts only once the string is on storage or the old bytes are back.
#pragma once

#include "ending_signals.h"

namespace didi {

void catch_ending_signals();

}  // namespace didi
