#include "live_memory.h"

#include "command_failure.h"
#include "ending_signals.h"
#include "format.h"
#include "running_machine.h"

namespace {

// From the connection on, the machine may be stopped: the ending signals are
// blocked, one a user sends cuts a wait short, and it acts once the machine
// is left running, whatever happens. A detach that fails is said.
struct Stopped {
  gdb::Machine& machine;
  explicit Stopped(gdb::Machine& which) : machine(which) {
    didi::block_ending_signals();
    machine.wake_on(didi::ending_signal_alarm());
  }
  // Null, or why the machine may still be stopped.
  std::string leave() {
    gdb::Result left = machine.leave();
    didi::unblock_ending_signals();
    return left == gdb::ok ? "" : machine.reason(left);
  }
  ~Stopped() { leave(); }
};

const char may_be_stopped[] = "the machine may still be stopped";

void check(Stopped* stopped, const gdb::Machine& machine, const std::string& address,
           gdb::Result result) {
  if (result == gdb::ok) return;
  std::string why = machine.reason(result);
  std::string what = machine.what_failed();
  if (stopped != nullptr) {
    std::string not_left = stopped->leave();
    if (!not_left.empty()) why += std::string("; ") + may_be_stopped + ": " + not_left;
  }
  fail(address, what, why);
}

}  // namespace

image::Bytes live_memory(const std::string& address) {
  gdb::StubAddress where;
  if (const char* why_not = gdb::parse_stub_address(address.c_str(), &where)) {
    fail(address, "cannot reach the machine", why_not);
  }
  gdb::Machine machine;
  check(nullptr, machine, address, machine.look_up(where));  // before anything is stopped
  Stopped stopped(machine);
  gdb::Deadline by = gdb::deadline_after(gdb::answer_ms);  // for the whole read
  gdb::Mode mode = gdb::real_mode;
  check(&stopped, machine, address, machine.attach(&mode, by));
  if (mode != gdb::real_mode) {
    std::string not_left = stopped.leave();
    std::string why = gdb::mode_name(mode);
    if (!not_left.empty()) why += std::string("; ") + may_be_stopped + ": " + not_left;
    fail(address, gdb::not_real_mode, why);
  }
  using didi::format::reach_bytes;
  using didi::format::reach_start;
  image::Bytes bytes(reach_start + reach_bytes, 0);
  check(&stopped, machine, address,
        machine.read(reach_start, bytes.data() + reach_start, reach_bytes, by));
  std::string not_left = stopped.leave();
  if (!not_left.empty()) fail(address, may_be_stopped, not_left);
  return bytes;
}
