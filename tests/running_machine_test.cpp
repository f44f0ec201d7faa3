// gdb::Machine against stubs and addresses that misbehave where only the
// library can be made to meet them: a name of a hosts file of the test's own
// (in a world of its own, own_names.h) whose every address takes a
// connection and never completes it, a signal that has come when the
// connection is made, and a leave called twice.
#include "running_machine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_stub.h"
#include "named_cases.h"
#include "own_names.h"
#include "process.h"
#include "tool_check.h"

namespace {

image::Bytes some_memory() {
  return image::Bytes(0x40000, 0);
}

gdb::StubAddress stub_address(const std::string& text) {
  static std::string kept;
  kept = text;
  gdb::StubAddress where;
  EXPECT_EQ(gdb::parse_stub_address(kept.c_str(), &where), nullptr);
  return where;
}

// In the world's own network, where the port is free.
constexpr int hanging_port = 4321;

// Listeners on 127.0.0.1 to 127.0.0.8 at one port, each with its queue of
// connections full: a connection to any of them is never completed (the
// kernel drops its SYN), as to a host that says nothing.
struct HangingAddresses {
  std::vector<int> fds;
  HangingAddresses() {
    for (uint32_t host = 0; host < 8; ++host) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(hanging_port);
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK + host);
      if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 0) != 0) {
        close(fd);
        continue;
      }
      fds.push_back(fd);
      for (int filler = 0; filler < 2; ++filler) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(c, reinterpret_cast<sockaddr*>(&at), sizeof at);
        fds.push_back(c);
      }
    }
  }
  ~HangingAddresses() {
    for (int fd : fds) close(fd);
  }
};

// In the world: what the connect came to, and whether it kept to one
// deadline.
std::string connect_to_hanging_addresses() {
  HangingAddresses hanging;
  if (hanging.fds.size() != 24) return "127.0.0.1 to 127.0.0.8 cannot be had";
  gdb::Machine machine;
  auto start = std::chrono::steady_clock::now();
  gdb::Deadline by = gdb::deadline_after(gdb::answer_ms);
  if (machine.look_up(stub_address("lab:" + std::to_string(hanging_port)), by) != gdb::ok) {
    return "lab not found";
  }
  gdb::Mode mode;
  gdb::Result attached = machine.attach(&mode, by);
  gdb::Result left = machine.leave();  // no stub had the connection: nothing to let go
  // 5 s and a margin for a loaded machine; 40 s when each address had 5 s.
  bool within = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(6000);
  return std::string(attached == gdb::timed_out ? "timed out" : "not timed out") +
         (left == gdb::ok ? ", left" : ", not left") + (within ? ", within 6 s: " : ", late: ") +
         machine.reason(attached);
}

// The connect's deadline is one for every address a name has, not one each.
TEST(Machine, EightAddressesThatHangTakeOneDeadline) {
  process::TempDir dir;
  std::string hosts;
  for (int host = 1; host <= 8; ++host) hosts += "127.0.0." + std::to_string(host) + " lab\n";
  process::write_file(dir.path("hosts"), hosts);
  own_names::World world{dir.path("hosts"), own_names::Dns::none};
  own_names::Told told = own_names::run_in(world, connect_to_hanging_addresses, 60000);
  REQUIRE_TOOL(!told.no_namespace, "a mount namespace of the test's own needs root");
  ASSERT_EQ(told.trouble, "");
  EXPECT_EQ(told.words,
            "timed out, left, within 6 s: the debugging stub did not answer within 5 seconds");
}

// Waits until the stub has taken count connections (2 s at most).
void until_taken(FakeStub& stub, int count) {
  for (int i = 0; i < 200 && stub.connections() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A signal that has come when the connection is made cuts the wait short;
// the stub has the connection all the same, and the machine is let go.
TEST(Machine, SignalDuringTheConnectLetsTheMachineGo) {
  FakeStub stub(some_memory());
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  ASSERT_EQ(write(wake[1], "!", 1), 1);
  gdb::Machine machine;
  ASSERT_EQ(machine.look_up(stub_address(stub.address())), gdb::ok);
  machine.wake_on(wake[0]);
  gdb::Mode mode;
  EXPECT_EQ(machine.attach(&mode, gdb::deadline_after(gdb::answer_ms)), gdb::interrupted);
  EXPECT_EQ(machine.leave(), gdb::ok);
  until_taken(stub, 1);
  EXPECT_FALSE(stub.left_stopped());
  close(wake[0]);
  close(wake[1]);
}

// A detach that is never answered is said, and a second leave sends
// nothing more: each connection would stop a QEMU machine again.
TEST(Machine, LeaveTwiceDetachesOnce) {
  FakeStub stub(some_memory(), FakeStub::never_detaches);
  gdb::Machine machine;
  ASSERT_EQ(machine.look_up(stub_address(stub.address())), gdb::ok);
  gdb::Mode mode;
  ASSERT_EQ(machine.attach(&mode, gdb::deadline_after(gdb::answer_ms)), gdb::ok);
  EXPECT_EQ(machine.leave(), gdb::timed_out);
  EXPECT_EQ(machine.leave(), gdb::timed_out);
  EXPECT_EQ(stub.connections(), 1);
  EXPECT_EQ(stub.detaches(), 1);
}

}  // namespace
