// Real-mode memory of a running machine, reached through its GDB stub
// (QEMU's -gdb tcp:127.0.0.1:PORT), which takes linear addresses in real
// mode. The machine is stopped only while the program reads the stretch it
// can reach, at the start, and while it makes the one copy; never while it
// waits for a key. Each of the two is memory taken (memory_taken.h), made
// before the connect or the interrupt byte: the ending signals blocked (one
// a user sends ends a wait for the stub at once, up to the first write, and
// acts once the machine is let go), one deadline for the whole operation,
// so that no stub keeps the machine stopped for long, and the machine left
// running on every way out, a detach that fails said. The stop stands in
// for the image's lock (save.h): the memory file is checked to be as it was
// found, the string written and read back, and the old bytes put back if
// that fails, over a connection made again if it was lost, only into the
// machine that was written.
#include <stdio.h>
#include <string.h>

#include "failure.h"
#include "found_block.h"
#include "memory_backend.h"
#include "memory_taken.h"
#include "memory_view.h"
#include "running_machine.h"
#include "save.h"

namespace didi {
namespace {

gdb::Machine machine;
const char* stub = "";  // HOST:PORT, as given

// The reachable stretch as the machine held it when the program started.
uint8_t view[view_bytes];

gdb::Deadline deadline_of(const MemoryTaken& taken) {
  return gdb::Deadline{taken.deadline_ns(), taken.limit_ms()};
}

// The machine let go: null, or why it may still be stopped.
const char* leave_machine() {
  gdb::Result left = machine.leave();
  return left == gdb::ok ? nullptr : machine.reason(left);
}

// The first read gives the machine back by letting it run on, over the
// connection it keeps; only a read cut short leaves it.
class FirstRead : public Taker {
 public:
  const char* give_back() override { return machine.stopped() ? leave_machine() : nullptr; }
};

// The failure's line, with the release's where that failed too; a signal
// that cut the read short acts first, unless the release failed: then the
// line says so, with status 2.
[[noreturn]] void fail_and_leave(MemoryTaken& taken, const char* what, const char* why,
                                 gdb::Result result) {
  char whole[320];
  snprintf(whole, sizeof whole, "%s", why);  // before the release's reason takes its buffer
  const char* not_left = taken.release();
  if (result == gdb::interrupted && not_left == nullptr) taken.let_signals_act();
  if (not_left != nullptr) {
    size_t used = strlen(whole);
    snprintf(whole + used, sizeof whole - used, "; %s: %s", gdb::may_be_stopped, not_left);
  }
  host_failure(stub, what, whole);
}

void check(MemoryTaken& taken, gdb::Result result) {
  if (result != gdb::ok)
    fail_and_leave(taken, machine.what_failed(), machine.reason(result), result);
}

const char other_machine[] = "the machine behind the address is not the one written";
// The machine written, once another answers in its place: the detach went
// to that other one, and QEMU keeps a machine stopped when its debugger goes.
const char written_out_of_reach[] = "it no longer answers at the address";

class LiveStore : public SaveStore {
 public:
  explicit LiveStore(FarAddress dest)
      : SaveStore(stub, "the memory file changed while the program waited; nothing was written",
                  dest) {}

  bool take(const Run (&)[max_pieces], MemoryTaken& taken) override {
    machine.wake_on(taken.wake_fd());
    by_ = deadline_of(taken);  // the whole save's
    return done(machine.stop(by_), gdb::what_failed(gdb::stopping));
  }

  bool matches(LinearAddress at, uint32_t count, const uint8_t* as_found) override {
    uint8_t now[most_checked];
    if (count > sizeof now) return false;
    return done(machine.read(at.value, now, count, by_)) && memcmp(now, as_found, count) == 0;
  }

  bool read(const Run& run, uint8_t* into) override {
    return done(machine.read(run.at.value, into, run.count, by_));
  }

  // From the first write on, the save is settled (written and read back,
  // or rolled back) before a signal may act.
  bool prepare(const Run (&)[max_pieces]) override {
    machine.wake_on(-1);
    return true;
  }

  bool write(const Run (&runs)[max_pieces]) override {
    written_ = &runs;
    why = nullptr;
    for (const Run& run : runs) {
      if (run.count == 0) continue;
      if (!done(machine.write(run.at.value, run.bytes, run.count, by_))) return false;
    }
    if (reads_back(runs)) return true;
    if (why == nullptr) why = "the string did not read back as written";
    return false;
  }

  // Under a deadline of its own, the save's may be spent. A write whose
  // answer was lost may still have gone in, and one the stub does not take
  // (an empty answer) changed nothing: what counts is what reads back, over
  // the connection made again. One the stub refused (E nn) did not go in.
  bool put_back(const Run (&runs)[max_pieces]) override {
    by_ = gdb::deadline_after(gdb::detach_ms);
    why = nullptr;  // the write's failure is said already
    if (!same_machine(runs)) return false;
    for (const Run& run : runs) {
      if (run.count == 0) continue;
      gdb::Result wrote = machine.write(run.at.value, run.bytes, run.count, by_);
      if (wrote != gdb::ok && !machine.lost() && !machine.not_taken()) return done(wrote);
    }
    return same_machine(runs) && reads_back(runs);
  }

  const char* give_back() override {
    const char* not_left = leave_machine();
    if (not_left == nullptr && not_put_back == other_machine) return written_out_of_reach;
    return not_left;
  }

 private:
  bool done(gdb::Result result, const char* step = nullptr) {
    if (result == gdb::interrupted) interrupted = true;
    if (result == gdb::ok) return true;
    if (step != nullptr) what = step;
    why = machine.reason(result);
    return false;
  }
  // Over a connection made again if it was lost, the machine that answers
  // must be the one written: its block as found, and each byte of the data
  // area the string's or the old one. Otherwise nothing more is written.
  bool same_machine(const Run (&old)[max_pieces]) {
    if (!machine.lost()) return true;
    if (!done(machine.reconnect_if_lost(by_))) return false;
    if (block_as_found(dest_, *this) && holds_string_or_old(old)) return true;
    if (why == nullptr) not_put_back = other_machine;
    return false;
  }
  bool holds_string_or_old(const Run (&old)[max_pieces]) {
    for (size_t i = 0; i < max_pieces; ++i) {
      uint8_t now[most_saved];
      const Run& run = old[i];
      if (run.count == 0) continue;
      if (run.count > sizeof now) return false;
      if (!done(machine.read(run.at.value, now, run.count, by_))) return false;
      for (uint32_t k = 0; k < run.count; ++k) {
        if (now[k] != run.bytes[k] && now[k] != (*written_)[i].bytes[k]) return false;
      }
    }
    return true;
  }
  // Whether every run reads back as its bytes.
  bool reads_back(const Run (&runs)[max_pieces]) {
    for (const Run& run : runs) {
      uint8_t back[most_saved];
      if (run.count == 0) continue;
      if (run.count > sizeof back) return false;
      if (!done(machine.read(run.at.value, back, run.count, by_))) return false;
      if (memcmp(back, run.bytes, run.count) != 0) return false;
    }
    return true;
  }

  const Run (*written_)[max_pieces] = nullptr;  // the string's runs
  gdb::Deadline by_ = {0, 0};
};

void save_live(FarAddress dest, const char* text) {
  LiveStore store(dest);
  MemoryTaken taken(store, gdb::answer_ms, MemoryTaken::cut_short_by_signals);
  say_outcome(store, taken, save(store, taken, dest, text));
}

}  // namespace

void open_memory_live(const char* address) {
  stub = address;
  gdb::StubAddress where;
  if (gdb::parse_stub_address(address, &where) != nullptr) {
    host_failure(address, "cannot reach the machine", "not HOST:PORT");
  }
  // The look-up, the connect over every address and the read share one
  // deadline, and a signal a user sends cuts any of them short.
  FirstRead first;
  MemoryTaken taken(first, gdb::answer_ms, MemoryTaken::cut_short_by_signals);
  machine.wake_on(taken.wake_fd());
  gdb::Deadline by = deadline_of(taken);
  check(taken, machine.look_up(where, by));
  gdb::Mode mode = gdb::real_mode;
  check(taken, machine.attach(&mode, by));
  if (mode != gdb::real_mode) {
    fail_and_leave(taken, gdb::not_real_mode, gdb::mode_name(mode), gdb::ok);
  }
  check(taken, machine.read(view_start, view, view_bytes, by));
  check(taken, machine.resume(by));
  memory_view = view;
  copy_to_memory = save_live;
}

}  // namespace didi
