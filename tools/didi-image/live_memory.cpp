#include "live_memory.h"

#include "command_failure.h"
#include "format.h"
#include "memory_taken.h"
#include "running_machine.h"

namespace {

// Let go once the memory is read, or on any way out; a detach that fails
// is said.
class Stopped : public didi::Taker {
 public:
  explicit Stopped(gdb::Machine& which) : machine_(which) {}
  const char* give_back() override {
    gdb::Result left = machine_.leave();
    return left == gdb::ok ? nullptr : machine_.reason(left);
  }

 private:
  gdb::Machine& machine_;
};

// The failure's line, with the release's where that failed too (then a
// signal that came meanwhile never acts: the line and status 2 say it).
[[noreturn]] void fail_and_leave(didi::MemoryTaken& taken, const std::string& address,
                                 const std::string& what, std::string why) {
  if (const char* not_left = taken.release()) {
    taken.keep_signals_held();
    why += std::string("; ") + gdb::may_be_stopped + ": " + not_left;
  }
  fail(address, what, why);
}

void check(didi::MemoryTaken& taken, const gdb::Machine& machine, const std::string& address,
           gdb::Result result) {
  if (result == gdb::ok) return;
  fail_and_leave(taken, address, machine.what_failed(), machine.reason(result));
}

}  // namespace

image::Bytes live_memory(const std::string& address) {
  gdb::StubAddress where;
  if (const char* why_not = gdb::parse_stub_address(address.c_str(), &where)) {
    fail(address, "cannot reach the machine", why_not);
  }
  gdb::Machine machine;
  // From the look-up on: one deadline for it, the connect and the read; the
  // ending signals blocked, one a user sends cuts a wait short, and it acts
  // once the machine is let go, whatever happens.
  Stopped stopped(machine);
  didi::MemoryTaken taken(stopped, gdb::answer_ms, didi::MemoryTaken::cut_short_by_signals);
  machine.wake_on(taken.wake_fd());
  gdb::Deadline by = {taken.deadline_ns(), taken.limit_ms()};
  check(taken, machine, address, machine.look_up(where, by));
  gdb::Mode mode = gdb::real_mode;
  check(taken, machine, address, machine.attach(&mode, by));
  if (mode != gdb::real_mode) {
    fail_and_leave(taken, address, gdb::not_real_mode, gdb::mode_name(mode));
  }
  using didi::format::reach_bytes;
  using didi::format::reach_start;
  image::Bytes bytes(reach_start + reach_bytes, 0);
  check(taken, machine, address,
        machine.read(reach_start, bytes.data() + reach_start, reach_bytes, by));
  if (const char* not_left = taken.release()) {
    taken.keep_signals_held();
    fail(address, gdb::may_be_stopped, not_left);
  }
  return bytes;
}
