// The signals whose default action ends a program, as both Linux programs
// hold them while memory is being changed or a machine is stopped: a signal
// that comes meanwhile stays pending, and acts once they are released.
#pragma once
#include <signal.h>

namespace didi {

// Every one of them (SIGPIPE, ignored by the programs, and SIGKILL, which
// cannot be caught, aside), the real-time ones included: made once.
const sigset_t& ending_set();

// Calls act for each of them.
void for_each_ending_signal(void (*act)(int signal_number));

void hold_ending_signals();
void release_ending_signals();

// A descriptor that is readable while one of the signals a user sends to
// end a program (a hang-up, Ctrl-C, Ctrl-\, kill's SIGTERM) is held and
// pending, for a wait that should give up then; one that is ignored (nohup)
// does not count. -1 if none could be made. Reading it is never needed: the
// signal stays pending until it is released.
int ending_signal_alarm();

}  // namespace didi
