// How both Linux programs say that something failed: one line on standard
// error, "program: object: what: reason".
#pragma once

namespace didi {

// Writes the line; object and reason are left out where they are null. Safe
// in a signal handler: nothing is allocated or buffered.
void report(const char* program, const char* object, const char* what, const char* reason);

}  // namespace didi
