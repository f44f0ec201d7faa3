#include "live_memory.h"

#include <cerrno>
#include <cstring>

#include "failure.h"
#include "format.h"
#include "remote.h"

namespace {

const char* reason_of(gdb::Result result) {
  if (result == gdb::timed_out) return "the debugging stub did not answer within 5 seconds";
  if (result == gdb::refused) return "the debugging stub refused the request";
  if (errno == ECONNRESET || errno == EPIPE) return "the connection to the debugging stub was lost";
  return std::strerror(errno);
}

// The machine stopped by this program, let go when it goes out of scope.
struct Stopped {
  gdb::Remote remote;
  ~Stopped() {
    if (remote.fd >= 0) gdb::detach(remote);
    gdb::disconnect(remote);
  }
};

}  // namespace

image::Bytes live_memory(const std::string& address) {
  Stopped machine;
  gdb::Mode mode;
  gdb::Result attached = gdb::attach(machine.remote, address.c_str(), &mode);
  if (attached == gdb::failed && errno == EINVAL) {
    fail(address, "cannot reach the machine", "not HOST:PORT");
  }
  if (attached != gdb::ok) {
    bool connected = machine.remote.fd >= 0;
    if (attached != gdb::refused) gdb::disconnect(machine.remote);  // it would not take a detach
    fail(address,
         connected ? "cannot stop the machine" : "cannot connect to the machine's debugging stub",
         reason_of(attached));
  }
  const char* refusal = "the machine is not in real mode, whose memory is read";
  if (mode == gdb::protected_mode) fail(address, refusal, "protected mode (CR0.PE is set)");
  if (mode == gdb::virtual_8086_mode)
    fail(address, refusal, "virtual-8086 mode (EFLAGS.VM is set)");
  using didi::format::reach_bytes;
  using didi::format::reach_start;
  image::Bytes bytes(reach_start + reach_bytes, 0);
  gdb::Result read =
      gdb::read_memory(machine.remote, reach_start, bytes.data() + reach_start, reach_bytes);
  if (read != gdb::ok) {
    if (read != gdb::refused) gdb::disconnect(machine.remote);
    fail(address, "cannot read the machine's memory", reason_of(read));
  }
  return bytes;
}
