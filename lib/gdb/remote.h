// GDB's remote serial protocol, as a client speaks it to a debugging stub
// such as QEMU's (-gdb tcp:127.0.0.1:PORT): packets "$payload#xx" with a
// checksum, acknowledged with '+'; '}' escapes a byte, '*' repeats one. The
// stub has no authentication: a program connects where it is told and
// nowhere else. Every wait has a time limit; calls return codes, print
// nothing, and are safe to use from one thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace gdb {

enum Result {
  ok,
  failed,     // errno says why (the connection was lost: ECONNRESET)
  timed_out,  // the stub did not answer within the limit
  refused,    // the stub answered with an error (E nn) or nothing it should
};

// How long each answer may take, unless a Remote says otherwise.
constexpr int answer_ms = 5000;

struct Remote {
  int fd = -1;
  int timeout_ms = answer_ms;
  // What the stub sent and the client has not taken yet.
  uint8_t in[4096];
  size_t in_next = 0, in_length = 0;
};

// Connects to host:port (a name is looked up with getaddrinfo); on failed
// errno says why, or it is EADDRNOTAVAIL when the name has no address.
Result connect_to(Remote& remote, const char* host, const char* port);
void disconnect(Remote& remote);

// Sends a packet and waits for its acknowledgement.
Result send_packet(Remote& remote, const char* payload, size_t length);

// The next packet, unescaped and expanded, acknowledged; length is set to
// its length (it is cut at capacity, which fails as refused).
Result receive_packet(Remote& remote, char* out, size_t capacity, size_t* length);

// Sends payload and receives the answer into out.
Result exchange(Remote& remote, const char* payload, char* out, size_t capacity, size_t* length);

// Stops the machine (the interrupt byte) and waits for its stop reply.
Result stop(Remote& remote);

// Says what the client takes (qSupported) and reads the start of the
// target's description: QEMU answers "p" for the registers beyond the
// general ones (CR0 among them) only to a client that has read it.
Result greet(Remote& remote);

// Asks why the machine stopped ("?"); after connecting, QEMU has stopped it.
Result stop_reason(Remote& remote);

// Register number (as the target description counts) as a little-endian
// value of up to 8 bytes.
Result read_register(Remote& remote, unsigned number, uint64_t* value);

// count bytes from linear address at ("m"), in pieces the stub takes.
Result read_memory(Remote& remote, uint32_t at, uint8_t* bytes, uint32_t count);

// count bytes to linear address at ("M").
Result write_memory(Remote& remote, uint32_t at, const uint8_t* bytes, uint32_t count);

// Lets the machine go on: "c" (no answer until it stops again) or detach
// ("D", answered with OK; the machine goes on and the stub waits for the
// next debugger).
Result resume(Remote& remote);
Result detach(Remote& remote);

// Why a call did not succeed, for people: a phrase, or errno's text (for a
// Remote with the default time limit).
const char* reason(Result result);

// What a machine runs in, as its registers say.
enum Mode { real_mode, protected_mode, virtual_8086_mode };

// A mode other than real mode, for people, with the bit that says so; null
// for real mode.
const char* mode_name(Mode mode);

// Connects to the stub at address (HOST:PORT, or [HOST]:PORT for IPv6), which
// stops the machine, greets it and reads its mode. On ok the machine is
// stopped; on failed with errno EINVAL the address is not HOST:PORT.
Result attach(Remote& remote, const char* address, Mode* mode);

}  // namespace gdb
