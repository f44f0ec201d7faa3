// Whatever a stub sends, the client's packet reader ends (the stream's end
// stands for a stub that goes away), never takes more than the room it was
// given, answers each packet with one '+' or '-', and gives a payload only
// for a packet whose checksum was right, acknowledged with '+'.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "reader.h"
#include "remote.h"

namespace {

// Everything the client sent back.
std::string acks_from(int fd) {
  std::string acks;
  char buffer[256];
  for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    acks.append(buffer, static_cast<size_t>(got));
  }
  return acks;
}

void check_packets(gdb::Remote& remote, int stub, size_t capacity, size_t sent) {
  char out[256];
  // Each packet takes at least its '$' and '#': a reader that takes no byte
  // would loop here for ever.
  for (size_t packets = 0;; ++packets) {
    if (packets > sent) abort();
    size_t length = 0;
    gdb::Result got =
        gdb::receive_packet(remote, out, capacity, &length, gdb::deadline_after(1000));
    std::string acks = acks_from(stub);
    if (acks.find_first_not_of("+-") != std::string::npos || acks.size() > 4) abort();
    if (got == gdb::ok && (length > capacity || acks.empty() || acks.back() != '+')) abort();
    if (got == gdb::timed_out || got == gdb::interrupted || got == gdb::not_found) abort();
    if (got != gdb::ok) return;
  }
}

}  // namespace

// Input: a byte giving the room for a payload (1 to 256) and whether the
// client first sends a packet and waits for its '+'; then what the stub
// sends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  uint8_t first = in.byte();
  size_t capacity = static_cast<size_t>(first & 0x7F) * 2 + 1;
  std::string sent = in.bytes(0x8000);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) abort();
  if (write(pair[1], sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) abort();
  shutdown(pair[1], SHUT_WR);
  gdb::Remote remote;
  remote.fd = pair[0];
  bool packets = true;
  if ((first & 0x80) != 0) {
    gdb::Result got = gdb::send_packet(remote, "m1c200,4", 8, gdb::deadline_after(1000));
    if (got == gdb::timed_out) abort();
    packets = got == gdb::ok;
    acks_from(pair[1]);  // the request, perhaps several times
  }
  if (packets) check_packets(remote, pair[1], capacity, sent.size());
  gdb::disconnect(remote);
  close(pair[1]);
  return 0;
}
