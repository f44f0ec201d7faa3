// The signals whose default action ends a program, as both Linux programs
// block them while memory is being changed or a machine is stopped (only
// memory_taken.h blocks them): a signal that comes meanwhile stays pending,
// and acts once they are unblocked.
#pragma once
#include <signal.h>

namespace didi {

// Every one of them (SIGPIPE, ignored by the programs, and SIGKILL, which
// cannot be caught, aside), the real-time ones included, as
// for_each_ending_signal calls them: made once.
const sigset_t& ending_set();

// Calls act for each of them.
void for_each_ending_signal(void (*act)(int signal_number));

// Calls act for each of those that people send to end a program: a hang-up,
// Ctrl-C, Ctrl-\ and kill's SIGTERM.
void for_each_signal_sent_to_end(void (*act)(int signal_number));

// Installs handler, with the sigaction flags given, for signal_number unless
// it was ignored when the program started (nohup, or a shell without job
// control): true if it did. One call gives back the old action, and a
// second only puts an ignored one back: asking first cost two calls a
// signal, a tenth of a whole run's instructions. Call it from install in
// with_all_signals_blocked, so that a signal that comes between the two
// calls is dropped as ignored rather than handled.
bool catch_signal(int signal_number, void (*handler)(int), int flags);

// Calls install with every signal blocked.
void with_all_signals_blocked(void (*install)());

}  // namespace didi
