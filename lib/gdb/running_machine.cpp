#include "running_machine.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gdb {
namespace {

// The i386 target description's numbers (QEMU's), and the bits that say
// that the machine is not in real mode.
constexpr unsigned eflags_register = 9;
constexpr unsigned cr0_register = 19;
constexpr uint64_t protection_enable = 1;             // CR0.PE
constexpr uint64_t virtual_8086 = uint64_t{1} << 17;  // EFLAGS.VM

// What each step could not do, as the table of Step has them.
const char* const failures[] = {
    "cannot connect to the machine's debugging stub",  // looking_up
    "cannot connect to the machine's debugging stub",  // connecting
    "cannot stop the machine",
    "cannot greet the machine's debugging stub",
    "cannot read the target's description",
    "cannot read the machine's registers",
    "cannot read the machine's memory",
    "cannot write the machine's memory",
    "cannot let the machine go on",
};
static_assert(sizeof failures / sizeof *failures == resuming + 1, "one text for each step");

}  // namespace

const char not_real_mode[] = "the machine is not in real mode, whose memory the program reads";
const char may_be_stopped[] = "the machine may still be stopped";

const char* what_failed(Step step) {
  return failures[step];
}

const char* mode_name(Mode mode) {
  if (mode == protected_mode) return "protected mode (CR0.PE is set)";
  if (mode == virtual_8086_mode) return "virtual-8086 mode (EFLAGS.VM is set)";
  return nullptr;
}

const char* Machine::reason(Result result) const {
  if (step_ == greeting && no_description_) {
    return "it does not offer the target's description (qXfer:features:read)";
  }
  if (step_ == looking_up && (result == timed_out || result == failed)) {
    return resolve_reason(result, remote_.error, remote_.waited_ms);
  }
  return gdb::reason(remote_, result);
}

Result Machine::at_step(Step step, Result result) {
  step_ = step;
  return result;
}

Result Machine::look_up(const StubAddress& address, Deadline by) {
  // The port is 1 to 65535: parse_stub_address made sure.
  uint16_t port = static_cast<uint16_t>(strtoul(address.port, nullptr, 10));
  int64_t given_ns = by.ns - deadline_after(0).ns;  // for the message, if it runs out
  Result result = resolve(address.host, port, by, remote_.wake_fd, &found_, &remote_.error);
  if (result == timed_out) remote_.waited_ms = static_cast<int>((given_ns + 999999) / 1000000);
  return at_step(looking_up, result);
}

// A non-blocking connection to one address before by.
Result Machine::connect_to(const HostAddress& a, Deadline by) {
  int fd = socket(a.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    remote_.error = errno;
    return failed;
  }
  remote_.fd = fd;
  remote_.broken = false;
  remote_.in_next = remote_.in_length = 0;
  Result result = ok;
  if (connect(fd, reinterpret_cast<const struct sockaddr*>(&a.address), a.length) != 0) {
    int error = errno;
    if (error == EINPROGRESS) {
      error = 0;
      result = wait_for(remote_, POLLOUT, by);
      socklen_t size = sizeof error;
      if (result == ok) getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      if (result == timed_out) remote_.waited_ms = by.ms;
      // A signal may end the wait as the connection is made: then the stub
      // has it, and has stopped the machine.
      struct sockaddr_storage peer;
      socklen_t peer_size = sizeof peer;
      if (result == interrupted &&
          getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &peer_size) == 0) {
        reached_ = true;
      }
    }
    if (result == ok && error != 0) {
      remote_.error = error;
      result = failed;
    }
  }
  if (result != ok) disconnect(remote_);
  return result;
}

Result Machine::connect_any(Deadline by) {
  Result result = failed;
  remote_.error = EADDRNOTAVAIL;
  reached_ = false;
  for (size_t i = 0; i < found_.count && result != ok && result != interrupted; ++i) {
    result = connect_to(found_.at[i], by);
  }
  if (result != ok) return result;
  reached_ = true;
  int on = 1;  // each packet goes at once: the protocol waits for every answer
  setsockopt(remote_.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return ok;
}

Result Machine::attach(Mode* mode, Deadline by) {
  stopped_ = true;  // as a stub stops the machine for a debugger, from the connect on
  left_ = false;
  Result result = connect_any(by);
  if (!reached_) stopped_ = false;  // no stub had the connection: nothing stopped
  if (result != ok) return at_step(connecting, result);
  result = stop_reason(remote_, by);
  if (result != ok) return at_step(stopping, result);
  bool offers_description = false;
  result = supported(remote_, &offers_description, by);
  if (result == ok && !offers_description) {
    no_description_ = true;
    result = refused;
  }
  if (result != ok) return at_step(greeting, result);
  result = read_description(remote_, by);
  if (result != ok) return at_step(describing, result);
  uint64_t cr0 = 0, eflags = 0;
  result = read_register(remote_, cr0_register, &cr0, by);
  if (result == ok) result = read_register(remote_, eflags_register, &eflags, by);
  if (result != ok) return at_step(reading_registers, result);
  *mode = (cr0 & protection_enable) != 0 ? protected_mode
          : (eflags & virtual_8086) != 0 ? virtual_8086_mode
                                         : real_mode;
  return ok;
}

Result Machine::stop(Deadline by) {
  stopped_ = true;  // from the moment the interrupt byte may have gone
  left_ = false;
  return at_step(stopping, gdb::stop(remote_, by));
}

Result Machine::read(uint32_t at, uint8_t* bytes, uint32_t count, Deadline by) {
  return at_step(reading_memory, read_memory(remote_, at, bytes, count, by));
}

Result Machine::write(uint32_t at, const uint8_t* bytes, uint32_t count, Deadline by) {
  return at_step(writing_memory, write_memory(remote_, at, bytes, count, by));
}

Result Machine::resume(Deadline by) {
  Result result = gdb::resume(remote_, by);
  if (result == ok) stopped_ = false;
  return at_step(resuming, result);
}

Result Machine::reconnect_if_lost(Deadline by) {
  if (remote_.fd >= 0 && !remote_.broken) return ok;
  disconnect(remote_);
  remote_.wake_fd = -1;  // on the way out: nothing more to give up for
  return connect_any(by);
}

Result Machine::leave() {
  if (left_) return leave_result_;
  Result result = ok;
  if (stopped_) result = reconnect_if_lost(deadline_after(detach_ms));
  if (result == ok && stopped_) {
    remote_.wake_fd = -1;  // on the way out: nothing more to give up for
    result = detach(remote_, deadline_after(detach_ms));
    if (result == ok) stopped_ = false;
  }
  disconnect(remote_);
  left_ = true;
  leave_result_ = result;
  return result;
}

}  // namespace gdb
