// Real-mode memory of a running machine, reached through its GDB stub
// (QEMU's -gdb tcp:127.0.0.1:PORT), which takes linear addresses in real
// mode. The machine is stopped only while the program reads the stretch it
// can reach, at the start, and while it makes the one copy; never while it
// waits for a key. The stop stands in for the image's lock: the memory file
// is checked to be as it was found, the string written and read back, and
// the machine let go on every way out. The signals that would end the
// program are held while it is stopped, and every answer has a time limit,
// so that the program never leaves it stopped, but where the connection
// itself is lost while it is.
#include <errno.h>
#include <string.h>

#include "commit.h"
#include "failure.h"
#include "found_block.h"
#include "memory_backend.h"
#include "memwin.h"
#include "remote.h"
#include "signals.h"

namespace didi {
namespace {

gdb::Remote remote;
const char* stub = "";  // HOST:PORT, as given
bool stopped = false;   // by this program, and not let go yet

// The reachable stretch as the machine held it when the program started.
uint8_t view[view_bytes];

// Detaching lets the machine go on, and the stub wait for the next debugger.
void let_go_if_stopped() {
  if (!stopped) return;
  stopped = false;
  gdb::detach(remote);
}

[[noreturn]] void live_failure(const char* what, const char* reason) {
  let_go_if_stopped();
  host_failure(stub, what, reason);
}

void check(gdb::Result result, const char* what) {
  if (result == gdb::ok) return;
  // A stub that does not answer, or is gone, would not take the detach.
  if (result != gdb::refused) stopped = false;
  live_failure(what, gdb::reason(result));
}

// Whether the machine holds the count bytes of the view at linear now.
bool machine_holds(uint32_t linear, uint32_t count, const uint8_t* as_found) {
  uint8_t now[most_checked];
  if (count > sizeof now) return false;
  check(gdb::read_memory(remote, linear, now, count), "cannot read the machine's memory");
  return memcmp(now, as_found, count) == 0;
}

// Writes bytes into the runs; true if they read back as written.
bool write_and_read_back(const Piece (&runs)[max_pieces], const uint8_t* bytes) {
  const char* what = "cannot save the example string";
  for (const Piece& run : runs) {
    if (run.count == 0) continue;
    check(gdb::write_memory(remote, static_cast<uint32_t>(run.at), bytes, run.count), what);
    uint8_t back[0x200];
    if (run.count > sizeof back) return false;
    check(gdb::read_memory(remote, static_cast<uint32_t>(run.at), back, run.count), what);
    if (memcmp(back, bytes, run.count) != 0) return false;
    bytes += run.count;
  }
  return true;
}

void save_live(FarAddress dest, const char* text) {
  const char* what = "cannot save the example string";
  hold_ending_signals();
  check(gdb::stop(remote), "cannot stop the machine");
  stopped = true;
  if (!block_as_found(dest, machine_holds)) {
    live_failure(what, "the memory file changed while the program waited; nothing was written");
  }
  Piece runs[max_pieces];
  uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
  split(dest, count, runs);
  uint8_t old[0x200];  // the dialogue's string and its NUL take at most 41
  if (count > sizeof old) live_failure(what, strerror(EINVAL));
  for (uint32_t k = 0, done = 0; k < max_pieces; done += runs[k].count, ++k) {
    if (runs[k].count == 0) continue;
    check(gdb::read_memory(remote, static_cast<uint32_t>(runs[k].at), old + done, runs[k].count),
          what);
  }
  if (!write_and_read_back(runs, reinterpret_cast<const uint8_t*>(text))) {
    bool back = write_and_read_back(runs, old);
    live_failure(what, back ? "the string did not read back as written; the old bytes were put back"
                            : "the string did not read back as written, nor did the old bytes");
  }
  mark_saved();
  stopped = false;
  gdb::Result detached = gdb::detach(remote);
  if (detached != gdb::ok) {
    say(stub, "the string was saved, but the machine may still be stopped", gdb::reason(detached));
  }
  release_ending_signals();
}

}  // namespace

void open_memory_live(const char* address) {
  stub = address;
  hold_ending_signals();  // from here the machine may be stopped
  gdb::Mode mode;
  gdb::Result attached = gdb::attach(remote, address, &mode);
  if (attached == gdb::failed && errno == EINVAL) {
    host_failure(address, "cannot reach the machine", "not HOST:PORT");
  }
  stopped = remote.fd >= 0;  // a stub stops the machine when a debugger connects
  check(attached, remote.fd >= 0 ? "cannot stop the machine"
                                 : "cannot connect to the machine's debugging stub");
  const char* refusal = "the machine is not in real mode, whose memory the program reads";
  if (mode != gdb::real_mode) live_failure(refusal, gdb::mode_name(mode));
  check(gdb::read_memory(remote, view_start, view, view_bytes), "cannot read the machine's memory");
  check(gdb::resume(remote), "cannot let the machine go on");
  stopped = false;
  release_ending_signals();
  memory_view = view;
  copy_to_memory = save_live;
}

}  // namespace didi
