// Real-mode memory of a running machine, reached through its GDB stub
// (QEMU's -gdb tcp:127.0.0.1:PORT), which takes linear addresses in real
// mode. The machine is stopped only while the program reads the stretch it
// can reach, at the start, and while it makes the one copy; never while it
// waits for a key. The stop stands in for the image's lock (save.h): the
// memory file is checked to be as it was found, the string written and read
// back, and the machine left running on every way out. From the stop on,
// the signals that would end the program are blocked; one a user sends ends
// a wait for the stub at once, up to the first write, and acts once the
// machine is left running. Every exchange has a deadline, so that no stub
// keeps the machine stopped for long; a connection lost while it is stopped
// is made again to put the old bytes back and leave it running.
#include <string.h>

#include "commit.h"
#include "failure.h"
#include "found_block.h"
#include "running_machine.h"
#include "memory_backend.h"
#include "memory_view.h"
#include "save.h"
#include "signals.h"

namespace didi {
namespace {

gdb::Machine machine;
const char* stub = "";  // HOST:PORT, as given

// The reachable stretch as the machine held it when the program started.
uint8_t view[view_bytes];

// Blocks the ending signals before the machine stops; a signal a user sends
// cuts short the waits from here.
void block_signals_and_wake() {
  block_ending_signals();
  machine.wake_on(ending_signal_alarm());
}

// Leaves the machine running; a signal that cut the work short then acts.
void leave_after(gdb::Result result) {
  machine.leave();
  if (result == gdb::interrupted) unblock_ending_signals();
}

[[noreturn]] void live_failure(gdb::Result result) {
  const char* what = machine.what_failed();
  const char* why = machine.reason(result);
  leave_after(result);
  host_failure(stub, what, why);
}

void check(gdb::Result result) {
  if (result != gdb::ok) live_failure(result);
}

class LiveStore : public Store {
 public:
  LiveStore() {
    object = stub;
    changed = "the memory file changed while the program waited; nothing was written";
  }

  bool take(const Piece (&)[max_pieces]) override {
    block_signals_and_wake();
    return done(machine.stop(), gdb::what_failed(gdb::stopping));
  }

  bool matches(uint32_t linear, uint32_t count, const uint8_t* as_found) override {
    uint8_t now[most_checked];
    if (count > sizeof now) return false;
    return done(machine.read(linear, now, count)) && memcmp(now, as_found, count) == 0;
  }

  bool read(const Piece& run, uint8_t* into) override {
    return done(machine.read(static_cast<uint32_t>(run.at), into, run.count));
  }

  // From the first write on, the save is settled (written and read back,
  // or rolled back) before a signal may act.
  bool prepare(const Piece (&)[max_pieces]) override {
    machine.wake_on(-1);
    return true;
  }

  bool write(const Piece (&runs)[max_pieces]) override {
    why = nullptr;
    for (const Piece& run : runs) {
      if (run.count == 0) continue;
      if (!done(machine.write(static_cast<uint32_t>(run.at), run.bytes, run.count))) return false;
    }
    if (reads_back(runs)) return true;
    if (why == nullptr) why = "the string did not read back as written";
    return false;
  }

  // A write whose answer was lost may still have gone in: what counts is
  // what reads back.
  bool put_back(const Piece (&runs)[max_pieces]) override {
    if (machine.reconnect_if_lost() != gdb::ok) return false;
    for (const Piece& run : runs) {
      if (run.count != 0) machine.write(static_cast<uint32_t>(run.at), run.bytes, run.count);
    }
    why = nullptr;
    return reads_back(runs);
  }

  void give_back() override {
    gdb::Result detached = machine.leave();
    if (detached != gdb::ok) {
      say(stub, "the string was saved, but the machine may still be stopped",
          machine.reason(detached));
    }
    unblock_ending_signals();
  }

  void abandon() override { leave_after(last_); }

 private:
  bool done(gdb::Result result, const char* step = nullptr) {
    last_ = result;
    if (result == gdb::ok) return true;
    if (step != nullptr) what = step;
    why = machine.reason(result);
    return false;
  }
  // Whether every run reads back as its bytes.
  bool reads_back(const Piece (&runs)[max_pieces]) {
    for (const Piece& run : runs) {
      uint8_t back[most_saved];
      if (run.count == 0) continue;
      if (run.count > sizeof back) return false;
      if (!done(machine.read(static_cast<uint32_t>(run.at), back, run.count))) return false;
      if (memcmp(back, run.bytes, run.count) != 0) return false;
    }
    return true;
  }

  gdb::Result last_ = gdb::ok;
};

void save_live(FarAddress dest, const char* text) {
  LiveStore store;
  save(store, dest, text);
}

}  // namespace

void open_memory_live(const char* address) {
  stub = address;
  gdb::StubAddress where;
  if (gdb::parse_stub_address(address, &where) != nullptr) {
    host_failure(address, "cannot reach the machine", "not HOST:PORT");
  }
  check(machine.look_up(where));
  block_signals_and_wake();  // from the connection on the machine is stopped
  gdb::Mode mode = gdb::real_mode;
  check(machine.attach(&mode));
  if (mode != gdb::real_mode) {
    leave_after(gdb::ok);
    host_failure(stub, gdb::not_real_mode, gdb::mode_name(mode));
  }
  check(machine.read(view_start, view, view_bytes));
  check(machine.resume());
  unblock_ending_signals();
  memory_view = view;
  copy_to_memory = save_live;
}

}  // namespace didi
