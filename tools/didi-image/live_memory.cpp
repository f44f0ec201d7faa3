#include "live_memory.h"

#include "ending_signals.h"
#include "command_failure.h"
#include "format.h"
#include "running_machine.h"

namespace {

// From the connection on, the machine may be stopped: the ending signals are
// blocked, one a user sends cuts a wait short, and it acts once the machine
// is left running, whatever happens.
struct Stopped {
  gdb::Machine& machine;
  explicit Stopped(gdb::Machine& which) : machine(which) {
    didi::block_ending_signals();
    machine.wake_on(didi::ending_signal_alarm());
  }
  ~Stopped() {
    machine.leave();
    didi::unblock_ending_signals();
  }
};

void check(const gdb::Machine& machine, const std::string& address, gdb::Result result) {
  if (result == gdb::ok) return;
  fail(address, machine.what_failed(), machine.reason(result));
}

}  // namespace

image::Bytes live_memory(const std::string& address) {
  gdb::StubAddress where;
  if (const char* why_not = gdb::parse_stub_address(address.c_str(), &where)) {
    fail(address, "cannot reach the machine", why_not);
  }
  gdb::Machine machine;
  check(machine, address, machine.look_up(where));  // before anything is stopped
  Stopped stopped(machine);
  gdb::Mode mode = gdb::real_mode;
  check(machine, address, machine.attach(&mode));
  if (mode != gdb::real_mode) fail(address, gdb::not_real_mode, gdb::mode_name(mode));
  using didi::format::reach_bytes;
  using didi::format::reach_start;
  image::Bytes bytes(reach_start + reach_bytes, 0);
  check(machine, address, machine.read(reach_start, bytes.data() + reach_start, reach_bytes));
  return bytes;
}
