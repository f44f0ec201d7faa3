// A running machine reached through its debugging stub, as didi and
// didi-image both use it: looked up, connected (which stops it), read and
// written, and left running. The object knows whether the machine is stopped
// from the moment the act that stops it is sent (the connection, the
// interrupt byte), not when the stub answers, and leaves it running on every
// way out: a detach under its own short deadline while the connection works,
// then the close. Each call says which step failed, for the message.
#pragma once
#include <stdint.h>

#include "hosts.h"
#include "remote.h"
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

class Machine {
 public:
  Machine() = default;
  ~Machine() { leave(); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Looks the host up (hosts.h); nothing is connected yet.
  Result look_up(const StubAddress& address);
  // Connects to the first address found that takes it (the stub stops the
  // machine for a debugger), asks why it stopped, greets the stub and reads
  // the mode the machine runs in.
  Result attach(Mode* mode);
  // Stops it again (the interrupt byte and the stop reply).
  Result stop();
  Result read(uint32_t at, uint8_t* bytes, uint32_t count);
  Result write(uint32_t at, const uint8_t* bytes, uint32_t count);
  // Lets it run on and keeps the connection ("c").
  Result resume();
  // A connection that was lost while the machine may be stopped is made
  // again (within detach_ms), so that the old bytes can go back and the
  // machine left running: QEMU keeps a machine stopped when its debugger goes.
  Result reconnect_if_lost();
  // Detaches if it may be stopped (over a connection made again if it was
  // lost), then closes; ok when there was nothing to do. A second call does
  // nothing. The step of the last failure stays as it was.
  Result leave();

  // From now on every wait gives up as interrupted while fd is readable
  // (-1: never).
  void wake_on(int fd) { remote_.wake_fd = fd; }
  bool stopped() const { return stopped_; }
  // What the last failure could not do, and why, for people.
  const char* what_failed() const { return gdb::what_failed(step_); }
  const char* reason(Result result) const;

 private:
  Result at_step(Step step, Result result);
  Result connect_to(const HostAddress& address);
  // The first of the addresses found that takes a connection.
  Result connect_any();

  Remote remote_;
  HostAddress found_[most_addresses];
  size_t found_count_ = 0;
  bool stopped_ = false;
  bool no_description_ = false;
  Step step_ = looking_up;
};

}  // namespace gdb
