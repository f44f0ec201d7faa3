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

namespace {

// Every signal but these: sigfillset and ten sigdelset cost some 150
// instructions, where 52 sigaddset cost 1,000 of an image's whole run.
// glibc's sigfillset leaves out its own two real-time signals, which
// SIGRTMIN already begins after.
const int not_ending[] = {SIGKILL, SIGPIPE, SIGCHLD, SIGCONT, SIGSTOP,
                          SIGTSTP, SIGTTIN, SIGTTOU, SIGURG,  SIGWINCH};

}  // namespace

const sigset_t& ending_set() {
  static sigset_t set;
  static bool made = false;
  if (!made) {
    sigfillset(&set);
    for (int signal_number : not_ending) sigdelset(&set, signal_number);
    made = true;
  }
  return set;
}

bool catch_signal(int signal_number, void (*handler)(int), int flags) {
  static struct sigaction action;  // its mask empty: made once, not for each call
  struct sigaction old;
  action.sa_handler = handler;
  action.sa_flags = flags;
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
  // Puts the earlier mask back rather than unblocking everything, so signals the caller had
  // blocked stay blocked.
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace didi
