// A running machine reached through its debugging stub, as didi and
// didi-image both use it: looked up, connected (which stops it), read and
// written, and left running. The object knows whether the machine is stopped
// from the moment the act that stops it is sent (the connection, the
// interrupt byte), not when the stub answers, and leaves it running on every
// way out: a detach under its own short deadline while the connection works,
// then the close. Each operation's deadline is the caller's, passed down to
// every exchange and every address tried; the ones on the way out (the
// reconnect, the detach) take their own. Each call says which step failed,
// for the message.
#pragma once
#include <stdint.h>

#include "remote.h"
#include "resolver.h"
#include "stub_address.h"

namespace gdb {

enum Step {
  looking_up,
  connecting,
  stopping,           // the stop reply: after connecting, or to the interrupt
  greeting,           // qSupported
  describing,         // the target's description
  reading_registers,  // its mode
  reading_memory,
  writing_memory,
  resuming,
};

// What the program could not do at that step, for people.
const char* what_failed(Step step);

// What a machine runs in, as its registers say.
enum Mode { real_mode, protected_mode, virtual_8086_mode };

// A mode other than real mode, for people, with the bit that says so; null
// for real mode.
const char* mode_name(Mode mode);

// The refusal of a machine that is not in real mode (mode_name gives why).
extern const char not_real_mode[];

// What a release that could not detach means, ahead of its reason: QEMU
// keeps a machine stopped when its debugger goes without one.
extern const char may_be_stopped[];

class Machine {
 public:
  Machine() = default;
  ~Machine() { leave(); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Looks the host up (resolver.h) by the deadline, cut short by the wake
  // descriptor; nothing is connected yet.
  Result look_up(const StubAddress& address, Deadline by = deadline_after(answer_ms));
  // Connects to the first address found that takes it before by (the stub
  // stops the machine for a debugger: it counts as stopped from the connect
  // on), asks why it stopped, greets the stub and reads the mode the machine
  // runs in.
  Result attach(Mode* mode, Deadline by);
  // Stops it again (the interrupt byte and the stop reply).
  Result stop(Deadline by);
  Result read(uint32_t at, uint8_t* bytes, uint32_t count, Deadline by);
  // Every piece's answer counts: one that is not OK fails the write.
  Result write(uint32_t at, const uint8_t* bytes, uint32_t count, Deadline by);
  // Lets it run on and keeps the connection ("c").
  Result resume(Deadline by);
  // A connection that was lost or given up on while the machine may be
  // stopped is made again before by, so that the old bytes can go back and
  // the machine left running: QEMU keeps a machine stopped when its debugger
  // goes. ok if the connection was whole.
  Result reconnect_if_lost(Deadline by);
  // Detaches if it may be stopped (over a connection made again, within
  // detach_ms, if it was lost; the detach within detach_ms more), then
  // closes; ok when there was nothing to do. A second call gives the first
  // one's result and sends nothing, until the machine is stopped again. The
  // step of the last failure stays as it was.
  Result leave();

  // From now on every wait gives up as interrupted while fd is readable
  // (-1: never).
  void wake_on(int fd) { remote_.wake_fd = fd; }
  bool stopped() const { return stopped_; }
  // Whether the connection was lost or given up on (reconnect_if_lost makes
  // it again).
  bool lost() const { return remote_.fd < 0 || remote_.broken; }
  // Whether the stub answered the last request empty: it does not take it.
  bool not_taken() const { return remote_.not_taken; }
  // What the last failure could not do, and why, for people.
  const char* what_failed() const { return gdb::what_failed(step_); }
  const char* reason(Result result) const;

 private:
  Result at_step(Step step, Result result);
  Result connect_to(const HostAddress& address, Deadline by);
  // The first of the addresses found that takes a connection before by.
  Result connect_any(Deadline by);

  Remote remote_;
  HostAddresses found_;
  bool stopped_ = false;
  bool reached_ = false;  // the last connect_any reached a stub
  bool left_ = false;     // leave has run since the machine was last stopped
  Result leave_result_ = ok;
  bool no_description_ = false;
  Step step_ = looking_up;
};

}  // namespace gdb
