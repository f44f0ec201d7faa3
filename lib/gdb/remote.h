// GDB's remote serial protocol, as a client speaks it to a debugging stub
// such as QEMU's (-gdb tcp:127.0.0.1:PORT): packets "$payload#xx" with a
// checksum, acknowledged with '+'; '}' escapes a byte, '*' repeats one. The
// stub has no authentication: a program connects where it is told and
// nowhere else. A stub may be slow, wrong or hostile: each operation (the
// first read, the save, the detach) has one deadline, taken once by the
// caller and passed down to every exchange and every wait, and each packet
// a budget of bytes; past either the call gives up. A connection given up on
// is never used again. Calls return codes, print nothing, and are safe to
// use from one thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace gdb {

enum Result {
  ok,
  failed,       // the system said no; Remote::error is its errno
  timed_out,    // the stub did not answer by the deadline
  refused,      // the stub answered with an error (E nn) or nothing it should
  overrun,      // the stub sent more than the answer may hold
  interrupted,  // the wake descriptor became readable (a signal to end came)
  not_found,    // the host name has no address
};

// How long an operation may take (the first read of the reachable stretch,
// the save), and how long each one on the way out (the reconnect, the
// detach) may take, over every exchange and every address.
constexpr int answer_ms = 5000;
constexpr int detach_ms = 1000;

// An absolute point of CLOCK_MONOTONIC, and the limit it was taken with,
// for the message that says it passed.
struct Deadline {
  int64_t ns;
  int ms;
};
Deadline deadline_after(int ms);

struct Remote {
  int fd = -1;
  // While readable (-1: never), every wait gives up as interrupted.
  int wake_fd = -1;
  // The connection was lost, refused a write, or is out of step (an
  // answer was given up on before it was read whole, or after its resends):
  // nothing more goes over it, every call refuses it (failed, ENOTCONN), and
  // Machine::reconnect_if_lost makes it again.
  bool broken = false;
  // The last answer was empty: the stub does not take that request (and
  // did nothing for it).
  bool not_taken = false;
  int error = 0;      // errno, for failed
  int waited_ms = 0;  // the limit of the exchange that timed out
  // What the stub sent and the client has not taken yet.
  uint8_t in[4096];
  size_t in_next = 0, in_length = 0;
};

// Waits until the connection can be read (POLLIN) or written (POLLOUT)
// before by: ok, timed_out, interrupted (the wake descriptor), or failed.
Result wait_for(Remote& remote, short events, Deadline by);

// Closes the connection; nothing if there is none.
void disconnect(Remote& remote);

// Sends a packet and waits for its acknowledgement until by; a packet
// asked for again after every resend marks the connection broken.
Result send_packet(Remote& remote, const char* payload, size_t length, Deadline by);

// The interrupt byte (0x03), which stops a running machine.
Result send_interrupt(Remote& remote, Deadline by);

// The next packet until by, unescaped and expanded, acknowledged; length is
// set to its length. One that does not fit in capacity, or that takes more
// than twice capacity's bytes on the wire (with noise before it), is overrun.
// One whose checksum is still wrong after every resend is refused, and marks
// the connection broken: the stub's next resend would be read as the next
// answer.
Result receive_packet(Remote& remote, char* out, size_t capacity, size_t* length, Deadline by);

// Sends payload and receives the answer into out, until by. Every request
// below is one or more exchanges until the by it is given.
Result exchange(Remote& remote, const char* payload, char* out, size_t capacity, size_t* length,
                Deadline by);

// The interrupt byte, then its stop reply; console output ("O" packets) that
// the machine wrote while it ran is passed over.
Result stop(Remote& remote, Deadline by);

// Says what the client takes (qSupported); offers_description: whether the
// stub offers the target's description.
Result supported(Remote& remote, bool* offers_description, Deadline by);

// Reads the start of the target's description: QEMU answers "p" for the
// registers beyond the general ones (CR0 among them) only to a client that
// has read it.
Result read_description(Remote& remote, Deadline by);

// Asks why the machine stopped ("?"); after connecting, QEMU has stopped it.
Result stop_reason(Remote& remote, Deadline by);

// Register number (as the target description counts) as a little-endian
// value of up to 8 bytes.
Result read_register(Remote& remote, unsigned number, uint64_t* value, Deadline by);

// count bytes from linear address at ("m"), in pieces the stub takes.
Result read_memory(Remote& remote, uint32_t at, uint8_t* bytes, uint32_t count, Deadline by);

// count bytes to linear address at ("M"); every piece must be answered OK.
Result write_memory(Remote& remote, uint32_t at, const uint8_t* bytes, uint32_t count, Deadline by);

// Lets the machine go on: "c" (no answer until it stops again) or detach
// ("D", answered with OK; the machine goes on and the stub waits for the
// next debugger).
Result resume(Remote& remote, Deadline by);
Result detach(Remote& remote, Deadline by);

// Why a call did not succeed, for people: a phrase, or errno's text.
const char* reason(const Remote& remote, Result result);

}  // namespace gdb
