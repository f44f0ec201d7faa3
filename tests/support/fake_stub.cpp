/*
 * Plays the remote end of a GDB session on a background thread, so a test can drive a real
 * debugger against memory it controls. The constructor opens the listener and starts serve, which
 * takes one connection at a time and hands it to talk. That cuts the byte stream into packets,
 * applies the quirks that depend on timing or closing, offers the request to misbehaves, and
 * otherwise sends what answer returns. Memory, the stopped flag and the counters are shared with
 * the test's thread under lock_, while the quirks' progress flags are touched by the server thread
 * only.
 */
#include "fake_stub.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

void send_all(int fd, const std::string& text) {
  // MSG_NOSIGNAL turns a vanished peer into an error return; a SIGPIPE would end the whole test
  // process. The failure itself is dropped, since talk finds the closed connection at its next
  // recv.
  if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) < 0) return;
}

std::string hex_of(const uint8_t* bytes, size_t count) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

}  // namespace

std::string rsp_packet(const std::string& payload) {
  unsigned sum = 0;
  // Summed as unsigned char, so bytes from 0x80 up add rather than subtract. For "OK", 0x4F + 0x4B
  // = 0x9A, and the packet is "$OK#9a".
  for (unsigned char c : payload) sum += c;
  char tail[4];
  std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
  return "$" + payload + tail;
}

int loopback_listener(int* port, bool ipv6) {
  int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage at{};
  socklen_t size;
  if (ipv6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&at);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    size = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&at);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof *v4;
  }
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(fd, 1) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  // The port was left 0 for bind, so the one the kernel picked has to be read back. On failure
  // *port is not written.
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  *port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&at)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&at)->sin_port);
  return fd;
}

FakeStub::FakeStub(image::Bytes memory, Quirk quirk, bool ipv6)
    : memory_(std::move(memory)), quirk_(quirk), ipv6_(ipv6) {
  listener_ = loopback_listener(&port_, ipv6);
  // With no listener there is no thread either, and the destructor relies on that pairing when it
  // returns early.
  if (listener_ >= 0) server_ = std::thread([this] { serve(); });
}

FakeStub::~FakeStub() {
  if (listener_ < 0) return;
  // The flag goes up before the shutdown, so a poll woken by it finds the loop's end. The close
  // waits for the join, because serve uses the descriptor until then.
  ending_ = true;
  shutdown(listener_, SHUT_RDWR);
  server_.join();
  close(listener_);
}

std::string FakeStub::address() const {
  return (ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

image::Bytes FakeStub::memory() {
  std::lock_guard<std::mutex> hold(lock_);
  return memory_;
}

void FakeStub::poke(uint32_t at, uint8_t byte) {
  std::lock_guard<std::mutex> hold(lock_);
  memory_.at(at) = byte;
}

bool FakeStub::left_stopped() {
  std::lock_guard<std::mutex> hold(lock_);
  return stopped_;
}

int FakeStub::connections() {
  std::lock_guard<std::mutex> hold(lock_);
  return connections_;
}

int FakeStub::detaches() {
  std::lock_guard<std::mutex> hold(lock_);
  return detaches_;
}

bool FakeStub::used_out_of_step() {
  std::lock_guard<std::mutex> hold(lock_);
  return used_out_of_step_;
}

void FakeStub::behind_the_address_later(image::Bytes memory) {
  // serve copies other_ under the same lock when it changes machines, so this has to be called
  // before the debugger reconnects.
  std::lock_guard<std::mutex> hold(lock_);
  other_ = std::move(memory);
}

void FakeStub::serve() {
  while (!ending_) {
    struct pollfd p = {listener_, POLLIN, 0};
    // The 50 ms limit bounds how long an idle server takes to notice ending_.
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int on = 1;  // the acknowledgement and the answer go at once, as QEMU's do
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopped_ = true;  // as QEMU stops the machine for a debugger
      ++connections_;
      out_of_step_ = false;
      // The change comes at the first connection after the dropped write. elsewhere_ keeps it to
      // once, so what is written to the second machine survives further reconnections.
      if (quirk_ == other_machine_behind && misbehaved_ && !elsewhere_) {
        elsewhere_ = true;
        memory_ = other_;
      }
    }
    // Called with lock_ released: talk and answer take it themselves, and a std::mutex cannot be
    // locked twice by one thread.
    talk(fd);
    close(fd);
  }
}

namespace {

// Sends pattern again and again, as fast as the debugger takes it, until
// the debugger goes away or the stub ends.
void flood(int fd, const std::string& pattern, const std::atomic<bool>& ending) {
  std::string pending;
  while (!ending) {
    // Topped up only when less than one pattern is left, so pending stays under two patterns and a
    // partial send resumes mid-pattern. If 1000 of 4096 bytes go, the 3096 left grow to 7192.
    if (pending.size() < pattern.size()) pending += pattern;
    // MSG_DONTWAIT, because a debugger that stops reading would otherwise block the thread here
    // and the destructor's join with it.
    ssize_t sent = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN) return;
    if (sent < 0) {
      struct pollfd out = {fd, POLLOUT, 0};
      poll(&out, 1, 50);
      if ((out.revents & (POLLERR | POLLHUP)) != 0) return;
      continue;
    }
    pending.erase(0, static_cast<size_t>(sent));
  }
}

// Sends bytes one at a time, gap_ms apart, until the debugger sends
// something or the stub ends.
void trickle(int fd, const std::string& bytes, int gap_ms, const std::atomic<bool>& ending) {
  for (char byte : bytes) {
    struct pollfd in = {fd, POLLIN, 0};
    // One poll is both the gap and the watch on the debugger: 0 means the time passed in silence,
    // anything else (data, a close, an error) ends the trickle.
    if (ending || poll(&in, 1, gap_ms) != 0) return;
    if (send(fd, &byte, 1, MSG_NOSIGNAL) < 0) return;
  }
}

// Sends bytes one at a time, gap_ms apart, whatever the debugger sends
// meanwhile; false once the debugger has gone away (a send fails).
bool dribble(int fd, const std::string& bytes, int gap_ms, const std::atomic<bool>& ending) {
  for (char byte : bytes) {
    // Ending is not the debugger leaving, so it counts as true and hung_up_ stays unset.
    if (ending) return true;
    usleep(gap_ms * 1000);
    if (send(fd, &byte, 1, MSG_NOSIGNAL) < 0) return false;
  }
  return true;
}

// A packet with a checksum that cannot be right.
std::string badly_summed(const std::string& payload) {
  std::string packet = rsp_packet(payload);
  // Flipping the low bit of the last digit makes it differ whatever it was: "$E01#a6" becomes
  // "$E01#a7".
  packet[packet.size() - 1] ^= 0x01;
  return packet;
}

}  // namespace

void FakeStub::reply(int fd, const std::string& packet) {
  // Kept without the '+' that went before it, so a '-' brings back the packet alone.
  last_reply_ = packet;
  send_all(fd, packet);
}

void FakeStub::resend(int fd) {
  // With bad_resends_ at 3, the first reply and three resends are bad, and the fourth '-' swaps in
  // the good one. Under other quirks both fields are empty and the last reply simply goes again.
  if (bad_resends_ > 0) {
    --bad_resends_;
  } else if (!good_reply_.empty()) {
    last_reply_ = good_reply_;
    good_reply_.clear();
    out_of_step_ = true;  // a debugger that counted four has given up on it
  }
  send_all(fd, last_reply_);
}

bool FakeStub::misbehaves(int fd, const std::string& request) {
  char kind = request[0];
  // misbehaved_ makes these one-time quirks: once one has run, later requests get the normal
  // treatment, over new connections too.
  bool first_time = !misbehaved_;
  if (kind == 'm' && just_wrote_ && quirk_ == refuses_read_back && first_time) {
    misbehaved_ = true;
    send_all(fd, "+");
    reply(fd, rsp_packet("E14"));
    return true;
  }
  // Set after the check above and not cleared again, so the read refused is the first one
  // following a write.
  if (kind == 'M') just_wrote_ = true;
  if (!first_time) return false;
  if (kind == 'm' && quirk_ == endless_hex) {
    send_all(fd, "+$");
    flood(fd, std::string(4096, '0'), ending_);
  } else if (kind == 'm' && quirk_ == endless_noise) {
    flood(fd, "noise ", ending_);
  } else if (kind == 'm' && quirk_ == slow_bytes) {
    trickle(fd, "+" + rsp_packet(answer(request)), 4000, ending_);
  } else if (kind == 'm' && quirk_ == slow_long_answer) {
    hung_up_ = !dribble(fd, "+" + rsp_packet(answer(request)), 10, ending_);
  } else if (kind == 'M' && quirk_ == endless_ack) {
    // The write is applied though its OK is never sent, so the debugger cannot tell from the noise
    // that memory has changed.
    answer(request);
    flood(fd, "x", ending_);
  } else {
    // misbehaved_ stays false here, so the quirk still waits for the kind of request it is meant
    // for.
    return false;
  }
  misbehaved_ = true;
  return true;
}

// Reads packets and answers them until the debugger goes away.
void FakeStub::talk(int fd) {
  // Outlives each recv, as a packet may come in pieces or several may come together.
  std::string in;
  char buffer[4096];
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) {
      if (ending_) return;
      continue;
    }
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    in.append(buffer, static_cast<size_t>(got));
    if (quirk_ == silent) {
      // Still read, though discarded, so that the debugger's close is seen as recv returning 0.
      in.clear();
      continue;
    }
    for (;;) {
      if (!in.empty() && (in[0] == '+' || in[0] == '-')) {  // the debugger's ack
        if (in[0] == '-') resend(fd);
        in.erase(0, 1);
        continue;
      }
      if (!in.empty() && in[0] == '\x03') {  // interrupt: stop, and say so
        in.erase(0, 1);
        // Held while replying as well, which works because reply and send_all do not take lock_.
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        if (quirk_ == no_stop_reply) continue;
        if (quirk_ == console_output) {
          send_all(fd, rsp_packet("O48690a") + rsp_packet("O7468657265"));
        }
        reply(fd, rsp_packet("T02thread:01;"));
        continue;
      }
      size_t start = in.find('$');
      size_t end = in.find('#', start);
      // A packet is whole once two checksum digits follow the '#'. "$m0,4#fd" has its '#' at 5 and
      // needs 8 bytes; with fewer, the loop goes back to recv.
      if (start == std::string::npos || end == std::string::npos || in.size() < end + 3) break;
      std::string request = in.substr(start + 1, end - start - 1);
      in.erase(0, end + 3);
      if (out_of_step_) {
        std::lock_guard<std::mutex> hold(lock_);
        used_out_of_step_ = true;
      }
      // Counted before any quirk can swallow the request, so detaches() includes those never
      // answered.
      if (request == "D") {
        std::lock_guard<std::mutex> hold(lock_);
        ++detaches_;
      }
      if (quirk_ == drops_mid_read && request[0] == 'm') return;
      // Returns before answer runs, so the write is not applied; serve then closes the connection.
      // The flag lets the same write through after a reconnection.
      if (quirk_ == drops_at_the_write && request[0] == 'M' && !misbehaved_) {
        misbehaved_ = true;
        return;
      }
      if (quirk_ == slow_reads && request[0] == 'm') usleep(50 * 1000);
      if (quirk_ == slow_pieces && request[0] == 'm') {
        struct pollfd wait = {fd, POLLIN, 0};  // cut short once the debugger gives up
        poll(&wait, 1, 2000);
      }
      if (quirk_ == other_machine_behind && request[0] == 'M' && !misbehaved_) {
        // Applied to the first machine before the drop; misbehaved_ then tells serve to change
        // memory at the next connection.
        answer(request);
        misbehaved_ = true;
        return;
      }
      if (misbehaves(fd, request)) {
        if (hung_up_) return;  // what the debugger sent meanwhile is not taken
        continue;
      }
      // Skipping answer leaves stopped_ true, so left_stopped() reports a machine that was not let
      // go.
      if ((quirk_ == never_detaches || never_detach_) && request == "D") continue;
      if (quirk_ == nacks_resume && request == "c") {
        send_all(fd, "-");
        continue;
      }
      // Carried out before it is acknowledged: the debugger may be gone
      // the moment it has the acknowledgement.
      std::string answered = answer(request);
      if (quirk_ == slow_writes && request[0] == 'M') sleep(1);
      if (quirk_ == late_write && request[0] == 'M' && !misbehaved_) {
        misbehaved_ = true;
        usleep(5500 * 1000);  // past a debugger's 5 s: its answer comes late
      }
      if (quirk_ != never_acks) send_all(fd, "+");
      // answer has already marked the machine running; its "OK" is thrown away, as the protocol
      // answers "c" only with a later stop reply.
      if (request == "c") continue;  // no answer until the machine stops
      bool bad = quirk_ == bad_write_checksums && request[0] == 'M';
      if (quirk_ == bad_checksums_then_resend && request[0] == 'M' && !misbehaved_) {
        misbehaved_ = true;
        bad = true;
        // Three, because the reply sent just below is the first of the four bad ones.
        bad_resends_ = 3;
        good_reply_ = rsp_packet(answered);
      }
      reply(fd, bad ? badly_summed(answered) : rsp_packet(answered));
      if (request == "D") return;
    }
  }
}

std::string FakeStub::answer(const std::string& request) {
  // Callers must not hold lock_ here; talk's own guards are scoped to end before the call.
  std::lock_guard<std::mutex> hold(lock_);
  char kind = request[0];
  if (request.rfind("qSupported", 0) == 0) {
    if (quirk_ == refuses_greeting) return "E01";
    return quirk_ == no_description ? "PacketSize=1000" : "PacketSize=1000;qXfer:features:read+";
  }
  if (request.rfind("qXfer:features:read:", 0) == 0) {
    if (quirk_ == whole_description) return "l<?xml version=\"1.0\"?>";
    return quirk_ == refuses_description ? "E00" : "m<?xml version=\"1.0\"?>";
  }
  if (request == "?") return "T05thread:01;";
  if (kind == 'p' && quirk_ == refuses_registers) return "E14";
  // Registers travel as hex in the target's byte order, low byte first: "11000000" is 0x11, with
  // bit 0 (PE) set, and "10000000" is 0x10, without it.
  if (request == "p13") return quirk_ == protected_mode ? "11000000" : "10000000";
  // Likewise "46020200" is 0x20246, where bit 17 is VM, and "46020000" is 0x246.
  if (request == "p9") return quirk_ == virtual_8086 ? "46020200" : "46020000";
  if (request == "c" || request == "D") {
    // From here memory reads and writes are refused until an interrupt or a new connection stops
    // the machine again.
    stopped_ = false;
    return "OK";
  }
  unsigned at = 0, count = 0;
  if (kind == 'm' && std::sscanf(request.c_str(), "m%x,%x", &at, &count) == 2) {
    if (at + count > memory_.size() || !stopped_) return "E14";
    // before_ is filled only by refuses_put_back, whose reads then hide the write that memory_
    // really holds.
    return hex_of((before_.empty() ? memory_ : before_).data() + at, count);
  }
  // An empty answer is the protocol's way of saying a request is not supported.
  if (kind == 'M' && quirk_ == no_writes) return "";
  if (kind == 'M' && std::sscanf(request.c_str(), "M%x,%x:", &at, &count) == 2) {
    size_t data = request.find(':') + 1;
    // The data must be exactly two digits a byte. In "M10,2:4849" it starts at 6, and 6 + 2 * 2 is
    // the length of 10.
    if (at + count > memory_.size() || !stopped_ || request.size() != data + 2 * count)
      return "E01";
    // Tested before before_ is filled below, so the first write falls through and is applied, and
    // later ones stop here.
    if (quirk_ == refuses_put_back && !before_.empty()) return "E01";
    bool refuse = quirk_ == refuses_put_back;
    if (refuse) before_ = memory_;
    for (unsigned i = 0; i < count; ++i) {
      memory_[at + i] =
          static_cast<uint8_t>(std::stoi(request.substr(data + 2 * i, 2), nullptr, 16));
    }
    if ((quirk_ == garbles_a_write && !garbled_) || quirk_ == garbles_every_write) {
      garbled_ = true;
      // Still answered OK, so only reading back shows it: a first byte of 0x48 is held as 0x08.
      memory_[at] ^= 0x40;
    }
    return refuse ? "E01" : "OK";
  }
  return "";
}
