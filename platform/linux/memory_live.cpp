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
#include <stdio.h>
#include <string.h>

#include "commit.h"
#include "failure.h"
#include "found_block.h"
#include "memory_backend.h"
#include "memory_view.h"
#include "running_machine.h"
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
// Null, or the phrase that says the machine may still be stopped.
const char* leave_after(gdb::Result result) {
  static char not_left[160];
  gdb::Result left = machine.leave();
  if (result == gdb::interrupted) unblock_ending_signals();
  if (left == gdb::ok) return nullptr;
  snprintf(not_left, sizeof not_left, "the machine may still be stopped: %s", machine.reason(left));
  return not_left;
}

// The failure's reason, and the release's where that failed too.
[[noreturn]] void fail_and_leave(const char* what, const char* why, gdb::Result result) {
  char whole[320];
  snprintf(whole, sizeof whole, "%s", why);  // before the release's reason takes its buffer
  const char* not_left = leave_after(result);
  if (not_left != nullptr)
    snprintf(whole + strlen(whole), sizeof whole - strlen(whole), "; %s", not_left);
  host_failure(stub, what, whole);
}

[[noreturn]] void live_failure(gdb::Result result) {
  fail_and_leave(machine.what_failed(), machine.reason(result), result);
}

void check(gdb::Result result) {
  if (result != gdb::ok) live_failure(result);
}

const char other_machine[] = "the machine behind the address is not the one written";

class LiveStore : public Store {
 public:
  explicit LiveStore(FarAddress dest) : dest_(dest) {
    object = stub;
    changed = "the memory file changed while the program waited; nothing was written";
  }

  bool take(const Piece (&)[max_pieces]) override {
    block_signals_and_wake();
    by_ = gdb::deadline_after(gdb::answer_ms);  // the whole save's
    return done(machine.stop(by_), gdb::what_failed(gdb::stopping));
  }

  bool matches(uint32_t linear, uint32_t count, const uint8_t* as_found) override {
    uint8_t now[most_checked];
    if (count > sizeof now) return false;
    return done(machine.read(linear, now, count, by_)) && memcmp(now, as_found, count) == 0;
  }

  bool read(const Piece& run, uint8_t* into) override {
    return done(machine.read(static_cast<uint32_t>(run.at), into, run.count, by_));
  }

  // From the first write on, the save is settled (written and read back,
  // or rolled back) before a signal may act.
  bool prepare(const Piece (&)[max_pieces]) override {
    machine.wake_on(-1);
    return true;
  }

  bool write(const Piece (&runs)[max_pieces]) override {
    written_ = &runs;
    why = nullptr;
    for (const Piece& run : runs) {
      if (run.count == 0) continue;
      if (!done(machine.write(static_cast<uint32_t>(run.at), run.bytes, run.count, by_)))
        return false;
    }
    if (reads_back(runs)) return true;
    if (why == nullptr) why = "the string did not read back as written";
    return false;
  }

  // Under a deadline of its own, the save's may be spent. A write whose
  // answer was lost may still have gone in: what counts is what reads back,
  // over the connection made again; one the stub refused did not.
  bool put_back(const Piece (&runs)[max_pieces]) override {
    by_ = gdb::deadline_after(gdb::detach_ms);
    why = nullptr;  // the write's failure is said already
    if (!same_machine(runs)) return false;
    for (const Piece& run : runs) {
      if (run.count == 0) continue;
      gdb::Result wrote = machine.write(static_cast<uint32_t>(run.at), run.bytes, run.count, by_);
      if (wrote != gdb::ok && !machine.lost()) return done(wrote);
    }
    return same_machine(runs) && reads_back(runs);
  }

  void give_back() override {
    gdb::Result detached = machine.leave();
    if (detached != gdb::ok) {
      say(stub, "the string was saved, but the machine may still be stopped",
          machine.reason(detached));
    }
    unblock_ending_signals();
  }

  const char* abandon() override { return leave_after(last_); }

 private:
  bool done(gdb::Result result, const char* step = nullptr) {
    last_ = result;
    if (result == gdb::ok) return true;
    if (step != nullptr) what = step;
    why = machine.reason(result);
    return false;
  }
  // Over a connection made again if it was lost, the machine that answers
  // must be the one written: its block as found, and each byte of the data
  // area the string's or the old one. Otherwise nothing more is written.
  bool same_machine(const Piece (&old)[max_pieces]) {
    if (!machine.lost()) return true;
    if (!done(machine.reconnect_if_lost(by_))) return false;
    if (block_as_found(dest_, *this) && holds_string_or_old(old)) return true;
    if (why == nullptr) not_put_back = other_machine;
    return false;
  }
  bool holds_string_or_old(const Piece (&old)[max_pieces]) {
    for (size_t i = 0; i < max_pieces; ++i) {
      uint8_t now[most_saved];
      const Piece& run = old[i];
      if (run.count == 0) continue;
      if (run.count > sizeof now) return false;
      if (!done(machine.read(static_cast<uint32_t>(run.at), now, run.count, by_))) return false;
      for (uint32_t k = 0; k < run.count; ++k) {
        if (now[k] != run.bytes[k] && now[k] != (*written_)[i].bytes[k]) return false;
      }
    }
    return true;
  }
  // Whether every run reads back as its bytes.
  bool reads_back(const Piece (&runs)[max_pieces]) {
    for (const Piece& run : runs) {
      uint8_t back[most_saved];
      if (run.count == 0) continue;
      if (run.count > sizeof back) return false;
      if (!done(machine.read(static_cast<uint32_t>(run.at), back, run.count, by_))) return false;
      if (memcmp(back, run.bytes, run.count) != 0) return false;
    }
    return true;
  }

  FarAddress dest_;
  const Piece (*written_)[max_pieces] = nullptr;  // the string's runs
  gdb::Result last_ = gdb::ok;
  gdb::Deadline by_ = {0, 0};
};

void save_live(FarAddress dest, const char* text) {
  LiveStore store(dest);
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
  gdb::Deadline by = gdb::deadline_after(gdb::answer_ms);  // for the whole first read
  gdb::Mode mode = gdb::real_mode;
  check(machine.attach(&mode, by));
  if (mode != gdb::real_mode) fail_and_leave(gdb::not_real_mode, gdb::mode_name(mode), gdb::ok);
  check(machine.read(view_start, view, view_bytes, by));
  check(machine.resume(by));
  unblock_ending_signals();
  memory_view = view;
  copy_to_memory = save_live;
}

}  // namespace didi
