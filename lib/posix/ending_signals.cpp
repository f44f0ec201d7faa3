#include "ending_signals.h"

#include <sys/signalfd.h>

namespace didi {
namespace {

const int ending_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                              SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};

// The ones people send to end a program.
const int sent_to_end[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

bool is_ignored(int signal_number) {
  struct sigaction now;
  return sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace

void for_each_ending_signal(void (*act)(int signal_number)) {
  for (int signal_number : ending_signals) act(signal_number);
  const int last = SIGRTMAX;  // each of the two is a call
  for (int s = SIGRTMIN; s <= last; ++s) act(s);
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

void hold_ending_signals() {
  sigprocmask(SIG_BLOCK, &ending_set(), nullptr);
}

void release_ending_signals() {
  sigprocmask(SIG_UNBLOCK, &ending_set(), nullptr);
}

int ending_signal_alarm() {
  static int fd = -2;
  if (fd != -2) return fd;
  sigset_t wanted;
  sigemptyset(&wanted);
  for (int signal_number : sent_to_end) {
    if (!is_ignored(signal_number)) sigaddset(&wanted, signal_number);
  }
  fd = signalfd(-1, &wanted, SFD_CLOEXEC | SFD_NONBLOCK);
  return fd;
}

}  // namespace didi
