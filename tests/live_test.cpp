// didi on a running machine's memory, through a fake GDB stub: every scenario
// gives the image run's output, status and memory, and the machine is never
// left stopped, whatever the stub does wrong and however the run ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "fake_stub.h"
#include "hello_file.h"
#include "live_run.h"
#include "named_cases.h"
#include "process.h"
#include "scenarios.h"

namespace {

using cases::PrintTo;
using scenarios::Scenario;

class LiveScenario : public testing::TestWithParam<Scenario> {};

TEST_P(LiveScenario, AsOnTheImage) {
  const Scenario& s = GetParam();
  FakeStub stub(scenarios::image_before(s));
  process::Result r = process::run({DIDI_BINARY, "--gdb", stub.address()}, s.keys);
  EXPECT_EQ(r.out, s.output);
  EXPECT_EQ(r.status, s.status) << r.err;
  EXPECT_TRUE(stub.memory() == scenarios::image_after(s)) << "memory differs";
  EXPECT_FALSE(stub.left_stopped());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LiveScenario, testing::ValuesIn(scenarios::all()),
                         cases::Named());

image::Bytes hello_memory() {
  image::Bytes bytes(0x40000, 0);
  image::lay_memory_file(bytes, hello_image::file);
  return bytes;
}

// What the stub does wrong, and the line that says so.
struct StubCase {
  const char* name;
  FakeStub::Quirk quirk;
  std::string error;  // after "didi: ADDRESS: "
};

class BadStub : public testing::TestWithParam<StubCase> {};

TEST_P(BadStub, IsRefusedWithTheMachineLetGo) {
  const StubCase& c = GetParam();
  FakeStub stub(hello_memory(), c.quirk);
  process::Result r = process::run({DIDI_BINARY, "--gdb", stub.address()}, hello_image::keys);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "didi: " + stub.address() + ": " + c.error + "\n");
  EXPECT_TRUE(stub.memory() == hello_memory());
  if (c.quirk != FakeStub::silent && c.quirk != FakeStub::drops_mid_read) {
    EXPECT_FALSE(stub.left_stopped());
  }
}

const char* const not_real = "the machine is not in real mode, whose memory the program reads: ";

INSTANTIATE_TEST_SUITE_P(
    Quirks, BadStub,
    testing::Values(
        StubCase{"protected_mode", FakeStub::protected_mode,
                 std::string(not_real) + "protected mode (CR0.PE is set)"},
        StubCase{"virtual_8086", FakeStub::virtual_8086,
                 std::string(not_real) + "virtual-8086 mode (EFLAGS.VM is set)"},
        StubCase{"silent", FakeStub::silent,
                 "cannot stop the machine: the debugging stub did not answer within 5 seconds"},
        StubCase{"drops_mid_read", FakeStub::drops_mid_read,
                 "cannot read the machine's memory: the connection to the debugging stub was "
                 "lost"}),
    cases::Named());

// didi-image's list and show read the machine as they read an image, and
// let it go.
TEST(Live, ListAndShowAsOnTheImage) {
  process::TempDir dir;
  image::Bytes memory = hello_memory();
  memory[hello_image::file.data_start()] = 'H';
  memory[hello_image::file.data_start() + 1] = 'I';
  process::write_file(dir.path("m.img"), std::string(memory.begin(), memory.end()));
  FakeStub stub(memory);
  for (std::vector<std::string> command :
       {std::vector<std::string>{"list"}, std::vector<std::string>{"show", "HELLO", "--hex"}}) {
    std::vector<std::string> on_image = {DIDI_IMAGE_BINARY, command[0], dir.path("m.img")};
    std::vector<std::string> on_machine = {DIDI_IMAGE_BINARY, command[0], "--gdb", stub.address()};
    on_image.insert(on_image.end(), command.begin() + 1, command.end());
    on_machine.insert(on_machine.end(), command.begin() + 1, command.end());
    process::Result image = process::run(on_image, "");
    process::Result machine = process::run(on_machine, "");
    EXPECT_EQ(machine.status, 0) << machine.err;
    EXPECT_EQ(machine.out, image.out);
    EXPECT_FALSE(stub.left_stopped());
  }
  FakeStub protected_machine(memory, FakeStub::protected_mode);
  process::Result r =
      process::run({DIDI_IMAGE_BINARY, "list", "--gdb", protected_machine.address()}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "didi-image: " + protected_machine.address() +
                       ": the machine is not in real mode, whose memory is read: protected mode "
                       "(CR0.PE is set)\n");
  EXPECT_FALSE(protected_machine.left_stopped());
}

// A host name is looked up; every address it has is tried in turn.
TEST(Live, HostByName) {
  FakeStub stub(hello_memory());
  std::string port = stub.address().substr(stub.address().rfind(':') + 1);
  process::Result r = process::run({DIDI_BINARY, "--gdb", "localhost:" + port}, hello_image::keys);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(stub.left_stopped());
}

TEST(Live, NothingListening) {
  std::string address;
  {
    FakeStub gone(hello_memory());
    address = gone.address();
  }
  process::Result r = process::run({DIDI_BINARY, "--gdb", address}, hello_image::keys);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "didi: " + address +
                       ": cannot connect to the machine's debugging stub: Connection refused\n");
}

TEST(Live, AddressMustBeHostAndPort) {
  for (const char* address : {"1234", "localhost:", ":1234"}) {
    process::Result r = process::run({DIDI_BINARY, "--gdb", address}, hello_image::keys);
    EXPECT_EQ(r.status, 2) << address;
    EXPECT_EQ(r.err,
              std::string("didi: ") + address + ": cannot reach the machine: not HOST:PORT\n");
  }
}

TEST(Live, NotWithAnImage) {
  process::Result r = process::run({DIDI_BINARY, "--gdb", "127.0.0.1:1", "memory.img"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("didi: a memory image and --gdb do not go together\n", 0), 0u) << r.err;
}

process::Result run_in_two_parts(FakeStub& stub, const std::string& first, const std::string& rest,
                                 const std::function<void(pid_t)>& between) {
  return didi_in_two_parts(DIDI_BINARY, stub.address(), first, rest, between);
}

// The machine changes the memory file while the program waits for the
// string: nothing is written.
TEST(Live, BlockChangedWhileWaiting) {
  FakeStub stub(hello_memory());
  process::Result r =
      run_in_two_parts(stub, "HELL9" + keypad::enter + "200" + keypad::enter, "HI" + keypad::enter,
                       [&](pid_t) { stub.poke(hello_image::file.block_start(), 0x55); });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "didi: " + stub.address() +
                       ": cannot save the example string: the memory file changed while the "
                       "program waited; nothing was written\n");
  image::Bytes want = hello_memory();
  want[hello_image::file.block_start()] = 0x55;
  EXPECT_TRUE(stub.memory() == want);
  EXPECT_FALSE(stub.left_stopped());
}

// The string does not read back as written: the old bytes go back, and the
// run says so.
TEST(Live, StringThatDoesNotReadBackIsTakenOut) {
  FakeStub stub(hello_memory(), FakeStub::garbles_a_write);
  process::Result r = process::run({DIDI_BINARY, "--gdb", stub.address()}, hello_image::keys);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": cannot save the example string: the string did not read back as "
                       "written; the old bytes were put back\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(stub.memory() == hello_memory());
  EXPECT_FALSE(stub.left_stopped());
}

// A signal that comes while the machine is stopped for the first read acts
// once it runs again.
TEST(Live, SignalDuringTheReadActsOnceTheMachineRuns) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    FakeStub stub(hello_memory(), FakeStub::slow_reads);
    process::Result r = run_in_two_parts(stub, "", "", [&](pid_t pid) {
      if (pid > 0) kill(pid, signal_number);
    });
    EXPECT_EQ(r.status, 128 + signal_number) << r.err;  // before the dialogue's handlers
    EXPECT_FALSE(stub.left_stopped());
  }
}

// SIGTERM at each wait ends the program, and the machine runs on.
TEST(Live, SigtermAtEachWait) {
  const std::string enter = keypad::enter;
  for (const std::string& first :
       {std::string("HE"), "HELL9" + enter + "2", "HELL9" + enter + "200" + enter + "H",
        "HELL9" + enter + "200" + enter + "HI" + enter}) {
    SCOPED_TRACE(first);
    FakeStub stub(hello_memory());
    process::Result r = run_in_two_parts(stub, first, "", [](pid_t pid) {
      if (pid > 0) kill(pid, SIGTERM);
    });
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_FALSE(stub.left_stopped());
  }
}

}  // namespace
