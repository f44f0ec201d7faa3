#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include "failure.h"
#include "outcome.h"
#include "terminal.h"

namespace didi {
namespace {

// Signals whose default action ends the process (SIGPIPE is ignored, and
// SIGKILL cannot be caught); the real-time ones come on top.
const int ending_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                              SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};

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

// Installs the handler unless the signal was ignored when the program
// started (nohup).
void catch_signal(int signal_number) {
  struct sigaction old;
  if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = on_ending_signal;
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : ending_signals) sigaddset(&set, signal_number);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  return set;
}

}  // namespace

void catch_ending_signals() {
  for (int signal_number : ending_signals) catch_signal(signal_number);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catch_signal(s);
}

void hold_ending_signals() {
  sigset_t set = ending_set();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_ending_signals() {
  sigset_t set = ending_set();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace didi
