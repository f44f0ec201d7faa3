// Memory taken, held as a lock file is held: made before the act that takes
// the memory (the image's flock, the connect to a stub), it owns all that
// must be undone or bounded while it is held: the ending signals blocked
// (and SIGTSTP, so that Ctrl-Z stops the program only once it is let go),
// the wake descriptor that cuts a wait short while one a user sends is
// pending, one deadline for the whole operation, and the taker (the image
// locked, the machine stopped). Its release gives the memory back once,
// whatever the way out, and says whether it could; a second release gives
// the first one's answer, and releasing what was never taken is a no-op.
// This is the one place that blocks the ending signals or owns the wake
// descriptor.
#pragma once
#include <stdint.h>

namespace didi {

// What gives the memory back: the image's unlock, the machine's detach.
class Taker {
 public:
  // Null once it is given back, else why not, for the line.
  virtual const char* give_back() = 0;

 protected:
  ~Taker() = default;
};

class MemoryTaken {
 public:
  enum Waits {
    not_cut_short,         // the image: its waits are the kernel's
    cut_short_by_signals,  // the machine: a signal a user sends ends a wait for the stub
  };

  // Blocks the ending signals and takes the deadline, limit_ms from now
  // (0: none).
  MemoryTaken(Taker& taker, int limit_ms, Waits waits);
  // Releases, then lets a signal that came meanwhile act.
  ~MemoryTaken();
  MemoryTaken(const MemoryTaken&) = delete;
  MemoryTaken& operator=(const MemoryTaken&) = delete;

  // Readable while a signal a user sends to end a program is pending; -1
  // when waits are not cut short (nohup's ignored hang-up never counts).
  int wake_fd() const { return wake_fd_; }
  // The wake descriptor, made now if it was not, for a wait that may be
  // long even where waits are not cut short (another program's lock).
  static int wake_fd_for_a_long_wait();
  // From the first write on, the change is settled before a signal acts:
  // waits are no longer cut short.
  void settle_first() { wake_fd_ = -1; }
  // The operation's deadline, a point of CLOCK_MONOTONIC, and its limit.
  int64_t deadline_ns() const { return deadline_ns_; }
  int limit_ms() const { return limit_ms_; }

  // Gives the memory back once: null, or why it could not be.
  const char* release();
  // Unblocks the ending signals: one that came meanwhile acts now.
  void let_signals_act();
  // Keeps them blocked to the end of the program, the destructor's
  // included: a failure (a release that failed among them) is said, and
  // the status is the failure's, not a signal's that would end the program
  // without a word.
  void keep_signals_held() { blocked_ = false; }

 private:
  Taker& taker_;
  int wake_fd_;
  int64_t deadline_ns_;
  int limit_ms_;
  bool released_ = false;
  bool blocked_ = true;
  const char* not_given_back_ = nullptr;
};

}  // namespace didi
