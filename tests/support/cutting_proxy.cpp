/*
 * Runs one background thread that takes debugger connections from a loopback listener and relays
 * each to the stub until a side closes, the cut is made or the proxy is destroyed. Connections are
 * served one at a time, since the relay runs inside the accept loop. The thread and its owner
 * share two atomic flags, one ending the loops and one recording the cut.
 */
#include "cutting_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "fake_stub.h"

namespace {

int connect_to_port(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// At most most bytes: a write looked at before it went on is passed on
// whole, and nothing that came after the look goes with it unseen.
bool pass_on(int from, int to, size_t most = 4096) {
  char buffer[4096];
  ssize_t got = recv(from, buffer, std::min(most, sizeof buffer), 0);
  if (got <= 0) return false;
  return send(to, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
}

}  // namespace

CuttingProxy::CuttingProxy(const std::string& stub)
    : stub_port_(std::stoi(stub.substr(stub.rfind(':') + 1))) {
  listener_ = loopback_listener(&port_);
  server_ = std::thread([this] { serve(); });
}

CuttingProxy::~CuttingProxy() {
  // The flag must come before the join, or the thread would never return; the listener is closed
  // only once nothing polls it.
  ending_ = true;
  server_.join();
  close(listener_);
}

std::string CuttingProxy::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void CuttingProxy::serve() {
  while (!ending_) {
    struct pollfd p = {listener_, POLLIN, 0};
    // The 50 ms limit lets an idle thread notice ending_.
    if (poll(&p, 1, 50) <= 0) continue;
    int debugger = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (debugger >= 0) relay(debugger);
  }
}

// Until either side goes, or the first write is cut.
void CuttingProxy::relay(int debugger) {
  int stub = connect_to_port(stub_port_);
  // With no stub connection the loop is skipped and the debugger's side is just closed.
  for (bool going = stub >= 0; going && !ending_;) {
    struct pollfd p[2] = {{debugger, POLLIN, 0}, {stub, POLLIN, 0}};
    if (poll(p, 2, 50) <= 0) continue;
    if ((p[0].revents & (POLLIN | POLLHUP)) != 0) {
      char peek[4096];
      // Peeking leaves the bytes queued, so pass_on can still read them, or a cut can drop them
      // unsent.
      ssize_t got = recv(debugger, peek, sizeof peek, MSG_PEEK);
      if (!cut_ && got > 0 &&
          std::string(peek, static_cast<size_t>(got)).find("$M") != std::string::npos) {
        cut_ = true;
        break;
      }
      going = got > 0 && pass_on(debugger, stub, static_cast<size_t>(got));
    }
    // A hang-up counts as readable, so that recv returns 0 and ends the relay.
    if (going && (p[1].revents & (POLLIN | POLLHUP)) != 0) going = pass_on(stub, debugger);
  }
  if (stub >= 0) close(stub);
  close(debugger);
}
