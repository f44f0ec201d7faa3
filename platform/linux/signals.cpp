#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include "ending_signals.h"
#include "failure.h"
#include "outcome.h"
#include "terminal.h"

namespace didi {
namespace {

void on_ending_signal(int signal_number) {
  restore_terminal();
  // A hang-up ends the run as a closed terminal does: it has succeeded once
  // the string is saved, and failed with the image untouched before.
  if (signal_number == SIGHUP) {
    if (saved()) _exit(0);
    say(nullptr, in_raw_mode() ? "the terminal was closed" : "hung up before the string was saved",
        nullptr);
    _exit(2);
  }
  // Reset on entry: this one now takes its default action.
  raise(signal_number);
}

// Installs action for the signal unless it was ignored when the program
// started (nohup): one call that gives back the old action, and a second
// only to put an ignored one back. Querying first cost two calls a signal,
// a tenth of a whole run's instructions. Every signal is blocked meanwhile,
// so that one that comes in between is dropped as ignored.
void catch_signal(int signal_number, const struct sigaction& action) {
  struct sigaction old;
  if (sigaction(signal_number, &action, &old) != 0) return;
  if (old.sa_handler == SIG_IGN) sigaction(signal_number, &old, nullptr);
}

}  // namespace

void catch_ending_signals(bool keys_from_a_terminal) {
  static struct sigaction action = {};
  action.sa_handler = on_ending_signal;
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  sigemptyset(&action.sa_mask);
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  if (keys_from_a_terminal) {
    for_each_ending_signal([](int signal_number) { catch_signal(signal_number, action); });
  } else {
    catch_signal(SIGHUP, action);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace didi
