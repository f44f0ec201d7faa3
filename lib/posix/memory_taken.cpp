#include "memory_taken.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>

#include "ending_signals.h"

namespace didi {
namespace {

bool is_ignored(int signal_number) {
  struct sigaction now;
  return sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Made once, the first time a machine is stopped: an image's run pays
// nothing for it.
int ending_signal_alarm() {
  static int fd = -2;
  if (fd != -2) return fd;
  static sigset_t wanted;
  sigemptyset(&wanted);
  for_each_signal_sent_to_end([](int signal_number) {
    if (!is_ignored(signal_number)) sigaddset(&wanted, signal_number);
  });
  fd = signalfd(-1, &wanted, SFD_CLOEXEC | SFD_NONBLOCK);
  return fd;
}

// The ending signals and Ctrl-Z's SIGTSTP: a program stopped for job
// control while it holds the memory would keep the machine stopped, or the
// image locked, for as long as it stays stopped. Made once.
const sigset_t& held_set() {
  static sigset_t set;
  static bool made = false;
  if (!made) {
    set = ending_set();
    sigaddset(&set, SIGTSTP);
    made = true;
  }
  return set;
}

int64_t now_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

int MemoryTaken::wake_fd_for_a_long_wait() {
  return ending_signal_alarm();
}

MemoryTaken::MemoryTaken(Taker& taker, int limit_ms, Waits waits)
    : taker_(taker), wake_fd_(-1), deadline_ns_(0), limit_ms_(limit_ms) {
  sigprocmask(SIG_BLOCK, &held_set(), nullptr);
  if (waits == cut_short_by_signals) wake_fd_ = ending_signal_alarm();
  // An image's change has no deadline of its own (its waits are the
  // kernel's), and its run pays for no clock.
  if (limit_ms > 0) deadline_ns_ = now_ns() + int64_t{limit_ms} * 1000000;
}

MemoryTaken::~MemoryTaken() {
  release();
  let_signals_act();
}

const char* MemoryTaken::release() {
  if (released_) return not_given_back_;
  released_ = true;
  wake_fd_ = -1;  // on the way out: nothing more to give up for
  not_given_back_ = taker_.give_back();
  return not_given_back_;
}

void MemoryTaken::let_signals_act() {
  if (!blocked_) return;
  blocked_ = false;
  sigprocmask(SIG_UNBLOCK, &held_set(), nullptr);
}

}  // namespace didi
