// The requests a client of the remote protocol makes of a stub, each one
// exchange under one deadline, and what its answer must look like.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "hex.h"
#include "remote.h"

namespace gdb {
namespace {

// QEMU's stub takes packets of up to 4,096 bytes (PacketSize=1000): memory
// goes in pieces whose hex fits.
constexpr uint32_t read_piece = 0x800;
// The header "M", address and count travel in the same packet as the data. 0x400 bytes make 2,048
// hex digits and leave room for it; 0x800 would make 4,096 digits before any header.
constexpr uint32_t write_piece = 0x400;

bool is_error(const char* reply, size_t length) {
  // The exact length tells an error from data: hex data has an even number of digits, so a value
  // that begins with E is not mistaken for one.
  return length == 3 && reply[0] == 'E';
}

bool is_ok(const char* reply, size_t length) {
  return length == 2 && reply[0] == 'O' && reply[1] == 'K';
}

// A stop reply: S or T and the signal.
bool is_stop(const char* reply, size_t length) {
  // At least three, not exactly: a T reply may carry more after its signal, as "T05thread:01;"
  // does.
  return length >= 3 && (reply[0] == 'S' || reply[0] == 'T');
}

// Console output of the machine's: "O" and hex, never "OK".
bool is_console_output(const char* reply, size_t length) {
  return length > 0 && reply[0] == 'O' && !is_ok(reply, length);
}

// The limit of the operation that timed out, for its message.
Result timed(Remote& remote, Result result, Deadline by) {
  // reason() builds its message from waited_ms, so a timed-out request that skipped this would
  // report an earlier limit.
  if (result == timed_out) remote.waited_ms = by.ms;
  return result;
}

// Sends request; its answer must be one that expected takes.
Result ask(Remote& remote, const char* request, bool (*expected)(const char*, size_t),
           Deadline by) {
  char reply[256];
  size_t length;
  Result got = exchange(remote, request, reply, sizeof reply, &length, by);
  if (got != ok) return got;
  // An empty answer also ends as refused; remote.not_taken tells it from an error.
  return expected(reply, length) ? ok : refused;
}

}  // namespace

Result exchange(Remote& remote, const char* payload, char* out, size_t capacity, size_t* length,
                Deadline by) {
  // strlen ends the payload at its first NUL, so requests are text and binary data must already be
  // hex.
  Result got = send_packet(remote, payload, strlen(payload), by);
  if (got == ok) got = receive_packet(remote, out, capacity, length, by);
  // The order matters: callers pass length unset, and it is read only once a packet has arrived.
  remote.not_taken = got == ok && *length == 0;
  return timed(remote, got, by);
}

Result stop(Remote& remote, Deadline by) {
  Result got = send_interrupt(remote, by);
  char reply[2048];
  size_t length = 0;
  // Every round waits under the same deadline, so a machine that keeps printing cannot prolong the
  // stop.
  while (got == ok) {
    got = receive_packet(remote, reply, sizeof reply, &length, by);
    if (got == ok && !is_console_output(reply, length)) break;
  }
  if (got == ok && !is_stop(reply, length)) got = refused;
  return timed(remote, got, by);
}

Result supported(Remote& remote, bool* offers_description, Deadline by) {
  char reply[1024];
  size_t length;
  *offers_description = false;
  Result got = exchange(remote, "qSupported:xmlRegisters=i386", reply, sizeof reply, &length, by);
  if (got != ok) return got;
  // An empty answer is no error here: it gives ok with no description offered.
  if (is_error(reply, length)) return refused;
  const char offer[] = "qXfer:features:read+";
  *offers_description = memmem(reply, length, offer, sizeof offer - 1) != nullptr;
  return ok;
}

Result read_description(Remote& remote, Deadline by) {
  // The request asks for 0x40 bytes from offset 0. Only the leading letter is checked, m (more
  // follows) or l (the last part); the text itself is dropped.
  char reply[1024];
  size_t length;
  Result got =
      exchange(remote, "qXfer:features:read:target.xml:0,40", reply, sizeof reply, &length, by);
  if (got != ok) return got;
  return length > 0 && (reply[0] == 'm' || reply[0] == 'l') ? ok : refused;
}

Result stop_reason(Remote& remote, Deadline by) {
  return ask(remote, "?", is_stop, by);
}

Result read_register(Remote& remote, unsigned number, uint64_t* value, Deadline by) {
  char request[16], reply[64];
  size_t length;
  // The number goes out in hex: register 19 is asked for as "p13".
  snprintf(request, sizeof request, "p%x", number);
  Result got = exchange(remote, request, reply, sizeof reply, &length, by);
  if (got != ok) return got;
  if (length == 0 || length % 2 != 0 || length > 16 || is_error(reply, length)) return refused;
  *value = 0;
  // i counts digits, two to a byte, so 4 * i is the byte's shift in bits. "11000060" gives 0x11,
  // then 0x60 at i = 6, shifted by 24: 0x60000011.
  for (size_t i = 0; i < length; i += 2) {
    int byte = hex_byte(reply + i);
    if (byte < 0) return refused;
    *value |= static_cast<uint64_t>(byte) << (4 * i);
  }
  return ok;
}

Result read_memory(Remote& remote, uint32_t at, uint8_t* bytes, uint32_t count, Deadline by) {
  char request[32], reply[2 * read_piece];
  // 0x1100 bytes from 0 go as "m0,800", "m800,800" and "m1000,100". After a failure, bytes holds
  // the pieces read before it.
  while (count > 0) {
    uint32_t piece = count < read_piece ? count : read_piece;
    snprintf(request, sizeof request, "m%x,%x", at, piece);
    size_t length;
    Result got = exchange(remote, request, reply, 2 * piece, &length, by);
    if (got != ok) return got;
    // This also catches an error answer, whose three characters never equal an even count.
    if (length != 2 * piece) return refused;
    for (uint32_t i = 0; i < piece; ++i) {
      int byte = hex_byte(reply + 2 * i);
      if (byte < 0) return refused;
      bytes[i] = static_cast<uint8_t>(byte);
    }
    at += piece;
    bytes += piece;
    count -= piece;
  }
  return ok;
}

Result write_memory(Remote& remote, uint32_t at, const uint8_t* bytes, uint32_t count,
                    Deadline by) {
  char request[2 * write_piece + 32], reply[64];
  while (count > 0) {
    uint32_t piece = count < write_piece ? count : write_piece;
    int n = snprintf(request, sizeof request, "M%x,%x:", at, piece);
    for (uint32_t i = 0; i < piece; ++i) {
      request[n++] = hex_digits[bytes[i] >> 4];
      request[n++] = hex_digits[bytes[i] & 0xF];
    }
    // exchange measures the request with strlen, and the digits above have overwritten snprintf's
    // NUL.
    request[n] = 0;
    size_t length;
    Result got = exchange(remote, request, reply, sizeof reply, &length, by);
    if (got != ok) return got;
    // Pieces acknowledged earlier stay written, so a failure can leave the range partly changed.
    if (!is_ok(reply, length)) return refused;
    at += piece;
    bytes += piece;
    count -= piece;
  }
  return ok;
}

Result resume(Remote& remote, Deadline by) {
  // Only the packet's acknowledgement is awaited; waiting for an answer would last until the
  // machine stops again.
  return timed(remote, send_packet(remote, "c", 1, by), by);
}

Result detach(Remote& remote, Deadline by) {
  return ask(remote, "D", is_ok, by);
}

const char* reason(const Remote& remote, Result result) {
  // The next timeout's message overwrites this one, so a caller that keeps the text must copy it.
  static char text[80];
  switch (result) {
    case ok:
      return "no failure";
    case timed_out:
      // Rounded up to whole seconds: 1000 gives "1 second", 1001 gives "2 seconds".
      snprintf(text, sizeof text, "the debugging stub did not answer within %d second%s",
               (remote.waited_ms + 999) / 1000, remote.waited_ms > 1000 ? "s" : "");
      return text;
    case refused:
      return "the debugging stub refused the request";
    case overrun:
      return "the debugging stub sent more than the answer may hold";
    case interrupted:
      return "interrupted by a signal";
    case not_found:
      return "the host name was not found";
    case failed:
      break;
  }
  // ENOTCONN is also what calls on a connection marked broken report, so those read as a lost
  // connection too.
  if (remote.error == ECONNRESET || remote.error == EPIPE || remote.error == ENOTCONN) {
    return "the connection to the debugging stub was lost";
  }
  return strerror(remote.error);
}

}  // namespace gdb
