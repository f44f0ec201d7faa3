#include "live_memory.h"

#include <cerrno>
#include <cstring>

#include "failure.h"
#include "format.h"
#include "remote.h"

namespace {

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
         gdb::reason(attached));
  }
  const char* refusal = "the machine is not in real mode, whose memory is read";
  if (mode != gdb::real_mode) fail(address, refusal, gdb::mode_name(mode));
  using didi::format::reach_bytes;
  using didi::format::reach_start;
  image::Bytes bytes(reach_start + reach_bytes, 0);
  gdb::Result read =
      gdb::read_memory(machine.remote, reach_start, bytes.data() + reach_start, reach_bytes);
  if (read != gdb::ok) {
    if (read != gdb::refused) gdb::disconnect(machine.remote);
    fail(address, "cannot read the machine's memory", gdb::reason(read));
  }
  return bytes;
}
