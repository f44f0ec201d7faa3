// The protocol's framing on a socket: every wait runs to one deadline that
// the exchange took once, and every packet has a budget of bytes, so that a
// stub that sends a byte every 4 s, or hex without end, is given up on.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "hex.h"
#include "remote.h"

namespace gdb {
namespace {

constexpr int resends = 3;
// What a packet may bring besides its payload's bytes, escaped: the '$',
// '#' and checksum, and acknowledgements or noise before it.
constexpr size_t framing_slack = 64;
// The packet the client sends: the largest request ("M" with 0x400 bytes
// in hex) and its framing.
constexpr size_t most_sent = 0x800 + 64;

int64_t now_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The milliseconds left until by, rounded up, and never below 0.
int ms_left(Deadline by) {
  int64_t left = by.ns - now_ns();
  return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
}

Result lost(Remote& remote, int error) {
  remote.broken = true;
  remote.error = error;
  return failed;
}

// An exchange given up before its packet was read whole (too long, too
// late, cut short) leaves the rest of it on the way: the next request's
// answer could not be told from it, so nothing more goes over the
// connection.
Result out_of_step(Remote& remote, Result result) {
  if (result == overrun || result == timed_out || result == interrupted) remote.broken = true;
  return result;
}

// The stub still asks for the packet again, or still sends its answer
// wrong, after every resend: it may send it once more, and that would be
// read as the next answer.
Result given_up(Remote& remote) {
  remote.broken = true;
  return refused;
}

// Nothing goes over a connection that is broken, nor one that was closed.
bool refuses_use(Remote& remote) {
  if (remote.fd >= 0 && !remote.broken) return false;
  remote.error = ENOTCONN;
  return true;
}

}  // namespace

Result wait_for(Remote& remote, short events, Deadline by) {
  struct pollfd p[2] = {{remote.fd, events, 0}, {remote.wake_fd, POLLIN, 0}};
  nfds_t count = remote.wake_fd >= 0 ? 2 : 1;
  for (;;) {
    int ready = poll(p, count, ms_left(by));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      remote.error = errno;
      return failed;
    }
    if (count == 2 && (p[1].revents & POLLIN) != 0) return interrupted;
    if (ready > 0) return ok;
    if (ms_left(by) == 0) return timed_out;
  }
}

namespace {

Result next_byte(Remote& remote, uint8_t* byte, Deadline by) {
  while (remote.in_next == remote.in_length) {
    Result waited = wait_for(remote, POLLIN, by);
    if (waited != ok) return waited;
    ssize_t got = recv(remote.fd, remote.in, sizeof remote.in, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got < 0) return lost(remote, errno);
    if (got == 0) return lost(remote, ECONNRESET);
    remote.in_next = 0;
    remote.in_length = static_cast<size_t>(got);
  }
  *byte = remote.in[remote.in_next++];
  return ok;
}

Result send_bytes(Remote& remote, const char* bytes, size_t count, Deadline by) {
  while (count > 0) {
    Result waited = wait_for(remote, POLLOUT, by);
    if (waited != ok) return waited;
    ssize_t sent = send(remote.fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent < 0) return lost(remote, errno);
    bytes += sent;
    count -= static_cast<size_t>(sent);
  }
  return ok;
}

bool needs_escape(char c) {
  return c == '$' || c == '#' || c == '}' || c == '*';
}

// The bytes of one packet as they come off the wire, counted against the
// packet's budget.
struct Wire {
  Remote& remote;
  Deadline by;
  size_t budget;
  unsigned sum = 0;  // of the bytes between '$' and '#'

  Result next(uint8_t* byte) {
    if (budget == 0) return overrun;
    --budget;
    return next_byte(remote, byte, by);
  }
  Result summed(uint8_t* byte) {
    Result got = next(byte);
    sum += *byte;
    return got;
  }
};

// The payload between '$' and '#', unescaped and expanded into out.
Result payload(Wire& wire, char* out, size_t capacity, size_t* length) {
  size_t n = 0;
  for (;;) {
    uint8_t byte;
    Result got = wire.next(&byte);
    if (got != ok) return got;
    if (byte == '#') break;
    wire.sum += byte;
    size_t repeat = 1;
    if (byte == '}') {  // escaped: the next byte xor 0x20
      got = wire.summed(&byte);
      byte ^= 0x20;
    } else if (byte == '*' && n > 0) {  // the byte before, count - 29 times more
      uint8_t count = 0;
      got = wire.summed(&count);
      byte = static_cast<uint8_t>(out[n - 1]);
      repeat = count > 29 ? count - 29u : 0;
    }
    if (got != ok) return got;
    if (n + repeat > capacity) return overrun;
    for (size_t i = 0; i < repeat; ++i) out[n++] = static_cast<char>(byte);
  }
  *length = n;
  return ok;
}

// One framed packet as the stub sent it; good says whether its checksum
// was right.
Result framed(Wire& wire, char* out, size_t capacity, size_t* length, bool* good) {
  uint8_t byte;
  do {  // acknowledgements and noise before a packet
    Result got = wire.next(&byte);
    if (got != ok) return got;
  } while (byte != '$');
  Result got = payload(wire, out, capacity, length);
  uint8_t checksum[2] = {0, 0};
  if (got == ok) got = wire.next(&checksum[0]);
  if (got == ok) got = wire.next(&checksum[1]);
  if (got != ok) return got;
  *good = hex_byte(reinterpret_cast<const char*>(checksum)) == static_cast<int>(wire.sum & 0xFF);
  return ok;
}

// Waits for the stub's '+' (or '-', asking for the packet again).
Result acknowledgement(Remote& remote, Deadline by, uint8_t* ack) {
  Wire wire = {remote, by, framing_slack};
  do {
    Result got = wire.next(ack);
    if (got != ok) return got;
  } while (*ack != '+' && *ack != '-');
  return ok;
}

}  // namespace

Deadline deadline_after(int ms) {
  return Deadline{now_ns() + int64_t{ms} * 1000000, ms};
}

void disconnect(Remote& remote) {
  if (remote.fd >= 0) close(remote.fd);
  remote.fd = -1;
  remote.in_next = remote.in_length = 0;
}

Result send_packet(Remote& remote, const char* payload, size_t length, Deadline by) {
  if (refuses_use(remote)) return failed;
  char packet[most_sent];
  size_t n = 0;
  unsigned sum = 0;
  packet[n++] = '$';
  for (size_t i = 0; i < length; ++i) {
    char c = payload[i];
    if (n + 6 > sizeof packet) {
      remote.error = EMSGSIZE;
      return failed;
    }
    if (needs_escape(c)) {
      packet[n++] = '}';
      sum += '}';
      c = static_cast<char>(c ^ 0x20);
    }
    packet[n++] = c;
    sum += static_cast<uint8_t>(c);
  }
  packet[n++] = '#';
  packet[n++] = hex_digits[(sum >> 4) & 0xF];
  packet[n++] = hex_digits[sum & 0xF];
  for (int attempt = 0; attempt <= resends; ++attempt) {
    Result sent = send_bytes(remote, packet, n, by);
    if (sent != ok) return out_of_step(remote, sent);
    uint8_t ack;
    Result got = acknowledgement(remote, by, &ack);
    if (got != ok) return out_of_step(remote, got);
    if (ack == '+') return ok;
  }
  return given_up(remote);
}

Result send_interrupt(Remote& remote, Deadline by) {
  if (refuses_use(remote)) return failed;
  const char interrupt_byte = 0x03;
  return out_of_step(remote, send_bytes(remote, &interrupt_byte, 1, by));
}

Result receive_packet(Remote& remote, char* out, size_t capacity, size_t* length, Deadline by) {
  if (refuses_use(remote)) return failed;
  for (int attempt = 0; attempt <= resends; ++attempt) {
    Wire wire = {remote, by, 2 * capacity + framing_slack};
    bool good = false;
    Result got = framed(wire, out, capacity, length, &good);
    if (got != ok) return out_of_step(remote, got);
    Result acked = send_bytes(remote, good ? "+" : "-", 1, by);
    if (acked != ok) return out_of_step(remote, acked);
    if (good) return ok;
  }
  return given_up(remote);
}

}  // namespace gdb
