/*
 * Speaks the debugger's side of GDB's remote protocol over one TCP socket: bytes and packets at
 * the bottom, one request with its answer above them, and attach on top, which chains the opening
 * steps. Requests pass through exchange or send_packet, except the lone interrupt byte. The Remote
 * holds the shared state, the descriptor and the bytes received but not yet taken, so calls on one
 * Remote must follow one another. attach comes first because it opens the socket; if a later step
 * of it fails, the socket stays open until disconnect. The cause of a failed result is left in
 * errno.
 */
#include "remote.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gdb {
namespace {

// Goes out raw, outside any packet, so it has no checksum and gets no acknowledgement.
constexpr char interrupt_byte = 0x03;
// QEMU's stub takes packets of up to 4,096 bytes (PacketSize=1000): memory
// goes in pieces whose hex fits.
constexpr uint32_t read_piece = 0x800;
// 0x400 bytes become 2,048 hex digits; send_packet sizes its buffer from this constant, so the two
// change together.
constexpr uint32_t write_piece = 0x400;
// Counts the repeats after the first try: the loops run while attempt <= resends, which makes four
// tries.
constexpr int resends = 3;

// Waits until fd can be read (or written) within the limit.
Result wait_for(const Remote& remote, short events) {
  struct pollfd p = {remote.fd, events, 0};
  int ready;
  do {
    ready = poll(&p, 1, remote.timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return failed;
  // Zero descriptors ready means the time ran out. A hang-up or socket error counts as ready, and
  // the read or send that follows reports it.
  return ready == 0 ? timed_out : ok;
}

// Hands out one byte and goes to the socket only when the buffer is empty. Bytes that arrived
// behind the end of a packet stay in remote.in for the next call.
Result next_byte(Remote& remote, uint8_t* byte) {
  if (remote.in_next == remote.in_length) {
    Result waited = wait_for(remote, POLLIN);
    if (waited != ok) return waited;
    ssize_t got;
    do {
      got = read(remote.fd, remote.in, sizeof remote.in);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return failed;
    // An orderly close by the stub sets no errno, so one is supplied here that reason turns into
    // its lost connection phrase.
    if (got == 0) {
      errno = ECONNRESET;
      return failed;
    }
    remote.in_next = 0;
    remote.in_length = static_cast<size_t>(got);
  }
  *byte = remote.in[remote.in_next++];
  return ok;
}

Result send_bytes(Remote& remote, const char* bytes, size_t count) {
  while (count > 0) {
    Result waited = wait_for(remote, POLLOUT);
    if (waited != ok) return waited;
    // Without MSG_NOSIGNAL, writing to a connection the stub has closed would raise SIGPIPE, which
    // ends the process by default; with it the call fails with EPIPE.
    ssize_t sent = send(remote.fd, bytes, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return failed;
    // The socket may take only part of the bytes; the loop goes on with the rest.
    bytes += sent;
    count -= static_cast<size_t>(sent);
  }
  return ok;
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char hex_digits[] = "0123456789abcdef";

// These four have a meaning inside a packet, so as data they travel as '}' and the byte xor 0x20:
// '#' (0x23) is sent as '}' and 0x03.
bool needs_escape(char c) {
  return c == '$' || c == '#' || c == '}' || c == '*';
}

// One framed packet as the stub sent it, the checksum checked: true, or a
// bad checksum (false, with result ok); what follows '$' up to '#'.
Result framed(Remote& remote, char* out, size_t capacity, size_t* length, bool* good) {
  uint8_t byte;
  do {  // acknowledgements and noise before a packet
    Result got = next_byte(remote, &byte);
    if (got != ok) return got;
  } while (byte != '$');
  // The checksum covers the bytes as they travel, so each is added before it is unescaped or
  // expanded.
  unsigned sum = 0;
  size_t n = 0;
  // Set when the payload outgrows out. Reading goes on to the checksum all the same, so that the
  // next call starts at a packet boundary.
  bool cut = false;
  for (;;) {
    Result got = next_byte(remote, &byte);
    if (got != ok) return got;
    if (byte == '#') break;
    sum += byte;
    if (byte == '}') {  // escaped: the next byte xor 0x20
      got = next_byte(remote, &byte);
      if (got != ok) return got;
      sum += byte;
      byte ^= 0x20;
    } else if (byte == '*' && n > 0) {  // the byte before, repeated
      got = next_byte(remote, &byte);
      if (got != ok) return got;
      sum += byte;
      // The count is a printable character 29 above the number of repeats: in "0* " the space is
      // 32, so three more zeros follow the first and the result is "0000".
      int repeat = byte - 29;
      char repeated = out[n - 1];
      for (int i = 0; i < repeat; ++i) {
        if (n < capacity) {
          out[n++] = repeated;
        } else {
          cut = true;
        }
      }
      // The repeats are stored already; falling through would store the count character as data.
      continue;
    }
    if (n < capacity)
      out[n++] = static_cast<char>(byte);
    else
      cut = true;
  }
  uint8_t high, low;
  Result got = next_byte(remote, &high);
  if (got == ok) got = next_byte(remote, &low);
  if (got != ok) return got;
  *good = hex_value(high) >= 0 && hex_value(low) >= 0 &&
          static_cast<unsigned>(hex_value(high) * 16 + hex_value(low)) == (sum & 0xFF);
  *length = n;
  // A cut packet may still have a good checksum. It is then acknowledged by receive_packet and not
  // asked for again, as a second copy would not fit either.
  return cut ? refused : ok;
}

bool is_error(const char* reply, size_t length) {
  return length == 3 && reply[0] == 'E';
}

bool is_ok(const char* reply, size_t length) {
  return length == 2 && reply[0] == 'O' && reply[1] == 'K';
}

// A stop reply: S or T and the signal.
bool is_stop(const char* reply, size_t length) {
  // "S05" is the shortest form; a T reply may carry more fields after the signal, hence no upper
  // limit.
  return length >= 3 && (reply[0] == 'S' || reply[0] == 'T');
}

// Sends request; its answer must be one that expected takes.
Result ask(Remote& remote, const char* request, bool (*expected)(const char*, size_t)) {
  char reply[256];
  size_t length;
  Result got = exchange(remote, request, reply, sizeof reply, &length);
  if (got != ok) return got;
  return expected(reply, length) ? ok : refused;
}

}  // namespace

// Tries the addresses in the order getaddrinfo gives them until one accepts. On success the socket
// in remote.fd stays non-blocking; otherwise remote.fd is -1 if a socket was opened, and the
// result is that of the last address tried.
Result connect_to(Remote& remote, const char* host, const char* port) {
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host, port, &hints, &found) != 0 || found == nullptr) {
    // getaddrinfo reports through its own codes, so errno is set here for reason to have a text.
    errno = EADDRNOTAVAIL;
    return failed;
  }
  Result result = failed;
  for (struct addrinfo* a = found; a != nullptr && result != ok; a = a->ai_next) {
    // Non-blocking lets connect return at once, so that poll can limit the wait; close-on-exec
    // keeps the socket out of programs started later.
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    // Stored before the connection is made, because wait_for polls remote.fd.
    remote.fd = fd;
    int error = 0;
    result = ok;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {  // it has until the time limit
        error = 0;
        result = wait_for(remote, POLLOUT);
        socklen_t size = sizeof error;
        // Writable only says that the attempt has ended. SO_ERROR tells how: 0 for connected, or
        // an errno such as ECONNREFUSED.
        if (result == ok) getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      }
    }
    if (result == ok && error != 0) {
      errno = error;
      result = failed;
    }
    if (result != ok) {
      // close may change errno, which still has to explain the failure to the caller.
      int kept = errno;
      close(fd);
      remote.fd = -1;
      errno = kept;
    }
  }
  freeaddrinfo(found);
  if (result == ok) {
    int on = 1;  // each packet goes at once: the protocol waits for every answer
    setsockopt(remote.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return result;
}

// Drops unread bytes too, so that a later connection does not begin with the old one's leftovers.
// The -1 makes a second call harmless.
void disconnect(Remote& remote) {
  if (remote.fd >= 0) close(remote.fd);
  remote.fd = -1;
  remote.in_next = remote.in_length = 0;
}

// Frames the payload, so "?" (0x3F) goes out as "$?#3f". ok means that the stub received the
// packet, not that it carried out the request.
Result send_packet(Remote& remote, const char* payload, size_t length) {
  char packet[2 * write_piece + 64];
  size_t n = 0;
  unsigned sum = 0;
  packet[n++] = '$';
  for (size_t i = 0; i < length; ++i) {
    char c = payload[i];
    // One character needs at most two bytes, and '#' with the checksum three more, so this test
    // before each character also keeps room for the end.
    if (n + 6 > sizeof packet) {
      errno = EMSGSIZE;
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
    Result sent = send_bytes(remote, packet, n);
    if (sent != ok) return sent;
    uint8_t ack;
    // Bytes other than '+' and '-' are passed over. A '-' sends the same packet again.
    do {
      Result got = next_byte(remote, &ack);
      if (got != ok) return got;
    } while (ack != '+' && ack != '-');
    if (ack == '+') return ok;
  }
  return refused;
}

Result receive_packet(Remote& remote, char* out, size_t capacity, size_t* length) {
  for (int attempt = 0; attempt <= resends; ++attempt) {
    bool good = false;
    Result got = framed(remote, out, capacity, length, &good);
    // Here the packet was not read to its end, so there is nothing to acknowledge. A refused one
    // was read whole and goes on to the answer below.
    if (got == timed_out || got == failed) return got;
    Result acked = send_bytes(remote, good ? "+" : "-", 1);
    if (acked != ok) return acked;
    if (good) return got;
  }
  return refused;
}

// The payload is measured with strlen, so it must be text without a zero byte inside.
Result exchange(Remote& remote, const char* payload, char* out, size_t capacity, size_t* length) {
  Result sent = send_packet(remote, payload, strlen(payload));
  if (sent != ok) return sent;
  return receive_packet(remote, out, capacity, length);
}

// Uses receive_packet directly: the interrupt byte gets no '+', which send_packet would wait for.
Result stop(Remote& remote) {
  Result sent = send_bytes(remote, &interrupt_byte, 1);
  if (sent != ok) return sent;
  char reply[256];
  size_t length;
  Result got = receive_packet(remote, reply, sizeof reply, &length);
  if (got != ok) return got;
  return is_stop(reply, length) ? ok : refused;
}

// Must come before CR0 is read, since it fetches the start of the target description. The content
// of both answers is dropped.
Result greet(Remote& remote) {
  char reply[256];
  size_t length;
  Result got = exchange(remote, "qSupported:xmlRegisters=i386", reply, sizeof reply, &length);
  if (got != ok) return got;
  got = exchange(remote, "qXfer:features:read:target.xml:0,40", reply, sizeof reply, &length);
  if (got != ok) return got;
  // 'm' means that more of the description follows, 'l' that this is the last part; an empty
  // answer means the request is not supported.
  return length > 0 && (reply[0] == 'm' || reply[0] == 'l') ? ok : refused;
}

Result stop_reason(Remote& remote) {
  return ask(remote, "?", is_stop);
}

Result read_register(Remote& remote, unsigned number, uint64_t* value) {
  char request[16], reply[64];
  size_t length;
  snprintf(request, sizeof request, "p%x", number);
  Result got = exchange(remote, request, reply, sizeof reply, &length);
  if (got != ok) return got;
  // Sixteen digits are the eight bytes that fit in value.
  if (length == 0 || length % 2 != 0 || length > 16 || is_error(reply, length)) return refused;
  *value = 0;
  // The lowest byte comes first. i counts digits, so 4 * i is the byte's shift in bits: "11000060"
  // gives 0x60000011.
  for (size_t i = 0; i < length; i += 2) {
    int high = hex_value(static_cast<uint8_t>(reply[i]));
    int low = hex_value(static_cast<uint8_t>(reply[i + 1]));
    if (high < 0 || low < 0) return refused;
    *value |= static_cast<uint64_t>(high * 16 + low) << (4 * i);
  }
  return ok;
}

// A count of 0x900 is read as 0x800 and then 0x100; a count of 0 sends nothing and is ok. When a
// later piece fails, the earlier ones are already in bytes.
Result read_memory(Remote& remote, uint32_t at, uint8_t* bytes, uint32_t count) {
  char request[32], reply[2 * read_piece + 16];
  while (count > 0) {
    uint32_t piece = count < read_piece ? count : read_piece;
    snprintf(request, sizeof request, "m%x,%x", at, piece);
    size_t length;
    Result got = exchange(remote, request, reply, sizeof reply, &length);
    if (got != ok) return got;
    // An error reply has three characters and so never matches this even length.
    if (length != 2 * piece) return refused;
    for (uint32_t i = 0; i < piece; ++i) {
      int high = hex_value(static_cast<uint8_t>(reply[2 * i]));
      int low = hex_value(static_cast<uint8_t>(reply[2 * i + 1]));
      if (high < 0 || low < 0) return refused;
      bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    at += piece;
    bytes += piece;
    count -= piece;
  }
  return ok;
}

// Two bytes EB 3C for 0x7c00 go as "M7c00,2:eb3c". Each piece must be answered with OK before the
// next is sent; after a failure the earlier pieces stay written.
Result write_memory(Remote& remote, uint32_t at, const uint8_t* bytes, uint32_t count) {
  char request[2 * write_piece + 32], reply[64];
  while (count > 0) {
    uint32_t piece = count < write_piece ? count : write_piece;
    int n = snprintf(request, sizeof request, "M%x,%x:", at, piece);
    for (uint32_t i = 0; i < piece; ++i) {
      request[n++] = hex_digits[bytes[i] >> 4];
      request[n++] = hex_digits[bytes[i] & 0xF];
    }
    // exchange finds the length with strlen, so the digits need a terminator.
    request[n] = 0;
    size_t length;
    Result got = exchange(remote, request, reply, sizeof reply, &length);
    if (got != ok) return got;
    if (!is_ok(reply, length)) return refused;
    at += piece;
    bytes += piece;
    count -= piece;
  }
  return ok;
}

// Only the acknowledgement is awaited: waiting for an answer as well would last until the machine
// stops again or the time runs out.
Result resume(Remote& remote) {
  return send_packet(remote, "c", 1);
}

// Leaves the socket open; closing it is up to disconnect.
Result detach(Remote& remote) {
  return ask(remote, "D", is_ok);
}

namespace {

// The i386 target description's numbers (QEMU's), and the bits that say
// that the machine is not in real mode.
constexpr unsigned eflags_register = 9;
constexpr unsigned cr0_register = 19;
constexpr uint64_t protection_enable = 1;             // CR0.PE
constexpr uint64_t virtual_8086 = uint64_t{1} << 17;  // EFLAGS.VM

// HOST:PORT, or [HOST]:PORT, split into parts.
bool split_address(const char* address, char (&host)[256], const char** port) {
  // The last colon is the one before the port, whatever colons the host has: "[::1]:1234" gives
  // the host "::1" and the port "1234".
  const char* colon = strrchr(address, ':');
  if (colon == nullptr || colon == address || colon[1] == 0) return false;
  size_t length = static_cast<size_t>(colon - address);
  if (address[0] == '[' && length > 2 && address[length - 1] == ']') {
    ++address;
    length -= 2;
  }
  if (length >= sizeof host) return false;
  memcpy(host, address, length);
  host[length] = 0;
  *port = colon + 1;
  // The port points into the caller's string and lives only as long as that does; the host is a
  // copy.
  return true;
}

}  // namespace

// Reads errno for failed, so it has to be called before anything else can change it.
const char* reason(Result result) {
  static_assert(answer_ms == 5000, "the text below says 5 seconds");
  if (result == timed_out) return "the debugging stub did not answer within 5 seconds";
  if (result == refused) return "the debugging stub refused the request";
  if (errno == ECONNRESET || errno == EPIPE) return "the connection to the debugging stub was lost";
  return strerror(errno);
}

const char* mode_name(Mode mode) {
  if (mode == protected_mode) return "protected mode (CR0.PE is set)";
  if (mode == virtual_8086_mode) return "virtual-8086 mode (EFLAGS.VM is set)";
  return nullptr;
}

Result attach(Remote& remote, const char* address, Mode* mode) {
  char host[256];
  const char* port;
  if (!split_address(address, host, &port)) {
    errno = EINVAL;
    return failed;
  }
  Result result = connect_to(remote, host, port);
  if (result == ok) result = stop_reason(remote);
  if (result == ok) result = greet(remote);
  // Zeros stand in for registers that were not read; mode is set even after a failure and means
  // something only when the result is ok.
  uint64_t cr0 = 0, eflags = 0;
  if (result == ok) result = read_register(remote, cr0_register, &cr0);
  if (result == ok) result = read_register(remote, eflags_register, &eflags);
  *mode = (cr0 & protection_enable) != 0 ? protected_mode
          : (eflags & virtual_8086) != 0 ? virtual_8086_mode
                                         : real_mode;
  return result;
}

}  // namespace gdb
