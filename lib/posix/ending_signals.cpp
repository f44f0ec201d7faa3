#include "ending_signals.h"

namespace didi {
namespace {

const int ending_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                              SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};

// The ones people send to end a program.
const int sent_to_end[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

}  // namespace

void for_each_ending_signal(void (*act)(int signal_number)) {
  for (int signal_number : ending_signals) act(signal_number);
  const int last = SIGRTMAX;  // each of the two is a call
  for (int s = SIGRTMIN; s <= last; ++s) act(s);
}

void for_each_signal_sent_to_end(void (*act)(int signal_number)) {
  for (int signal_number : sent_to_end) act(signal_number);
}

const sigset_t& ending_set() {
  static sigset_t set;
  static bool made = false;
  if (!made) {
    sigemptyset(&set);
    for_each_ending_signal([](int signal_number) { sigaddset(&set, signal_number); });
    made = true;
  }
  return set;
}

bool catch_signal(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action = {}, old;
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal_number, &action, &old) != 0) return false;
  if (old.sa_handler != SIG_IGN) return true;
  sigaction(signal_number, &old, nullptr);
  return false;
}

void with_all_signals_blocked(void (*install)()) {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  install();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace didi
