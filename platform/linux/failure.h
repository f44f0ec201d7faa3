// How didi says that something failed: one line on standard error, "didi:
// object: what: reason", built in one place for every caller.
#pragma once

namespace didi {

// Writes the line; object and reason are left out where they are null. Safe
// in a signal handler: nothing is allocated or buffered.
void say(const char* object, const char* what, const char* reason);

// What has to be done before the process ends on a failure: the console
// writes out what it holds and puts the terminal back. Set once the console
// has started.
void before_failure(void (*cleanup)());

// Runs the cleanup, says the failure and ends the process with status 2.
[[noreturn]] void host_failure(const char* object, const char* what, const char* reason);

}  // namespace didi
