// didi on a running machine's memory, through a fake GDB stub: every scenario
// gives the image run's output, status and memory, and the machine is never
// left stopped, whatever the stub does wrong and however the run ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "fake_stub.h"
#include "hello_file.h"
#include "live_run.h"
#include "named_cases.h"
#include "process.h"
#include "running_machine.h"
#include "scenarios.h"
#include "tool_check.h"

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

image::Bytes hello_saved() {
  image::Bytes bytes = hello_memory();
  bytes[hello_image::file.data_start()] = 'H';
  bytes[hello_image::file.data_start() + 1] = 'I';
  bytes[hello_image::file.data_start() + 2] = 0;
  return bytes;
}

// One deadline of 5 s and the detach's 1 s, with a margin for a loaded
// machine: no stub keeps a program longer.
constexpr std::chrono::milliseconds few_deadlines{7500};

struct Timed {
  process::Result result;
  std::chrono::milliseconds took;
};

Timed timed_run(const std::vector<std::string>& argv, const std::string& keys) {
  auto start = std::chrono::steady_clock::now();
  process::Result r = process::run(argv, keys);
  return {r, std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - start)};
}

// What the stub does wrong before any key is read, and the line that says
// so; left_running: whether the connection still works, so that the machine must
// be let go.
struct StubCase {
  const char* name;
  FakeStub::Quirk quirk;
  std::string error;  // after "PROGRAM: ADDRESS: "
  bool left_running = true;
  bool didi_too = true;  // didi meets it before any key is read, as list does
  std::chrono::milliseconds most = few_deadlines;
};

class BadStub : public testing::TestWithParam<StubCase> {};

// didi, and didi-image's list, which reads the machine as didi does.
TEST_P(BadStub, IsRefusedWithTheMachineLetGo) {
  const StubCase& c = GetParam();
  for (const char* program : {DIDI_BINARY, DIDI_IMAGE_BINARY}) {
    bool didi = program == std::string(DIDI_BINARY);
    if (didi && !c.didi_too) continue;
    SCOPED_TRACE(didi ? "didi" : "didi-image list");
    FakeStub stub(hello_memory(), c.quirk);
    std::vector<std::string> argv = {program, "--gdb", stub.address()};
    if (!didi) argv.insert(argv.begin() + 1, "list");
    Timed t = timed_run(argv, hello_image::keys);
    EXPECT_EQ(t.result.status, 2);
    EXPECT_EQ(t.result.out, "");
    EXPECT_EQ(t.result.err,
              (didi ? "didi: " : "didi-image: ") + stub.address() + ": " + c.error + "\n");
    EXPECT_LT(t.took, c.most);
    EXPECT_TRUE(stub.memory() == hello_memory());
    if (c.left_running) {
      EXPECT_FALSE(stub.left_stopped());
    }
    EXPECT_LE(stub.detaches(), 1) << "a machine let go twice";
  }
}

const std::string not_real = std::string(gdb::not_real_mode) + ": ";
const std::string late = "the debugging stub did not answer within 5 seconds";
const std::string too_much = "the debugging stub sent more than the answer may hold";
const std::string refused = "the debugging stub refused the request";
const std::string may_be_stopped =
    "the machine may still be stopped: the debugging stub did not answer within 1 second";

INSTANTIATE_TEST_SUITE_P(
    Quirks, BadStub,
    testing::Values(
        StubCase{"protected_mode", FakeStub::protected_mode,
                 not_real + "protected mode (CR0.PE is set)"},
        StubCase{"virtual_8086", FakeStub::virtual_8086,
                 not_real + "virtual-8086 mode (EFLAGS.VM is set)"},
        // It takes nothing, the detach included.
        StubCase{"silent", FakeStub::silent,
                 "cannot stop the machine: " + late + "; " + may_be_stopped, false},
        // It answers the detach and goes, with no '+' for it: the machine
        // may still be stopped, for all the program can tell.
        StubCase{"never_acks", FakeStub::never_acks,
                 "cannot stop the machine: " + late +
                     "; the machine may still be stopped: the connection to the debugging stub "
                     "was lost"},
        // Refused, not taken for a stub that offers no description.
        StubCase{"refuses_greeting", FakeStub::refuses_greeting,
                 "cannot greet the machine's debugging stub: " + refused},
        StubCase{"refuses_registers", FakeStub::refuses_registers,
                 "cannot read the machine's registers: " + refused},
        StubCase{"refuses_description", FakeStub::refuses_description,
                 "cannot read the target's description: " + refused},
        StubCase{"no_description", FakeStub::no_description,
                 "cannot greet the machine's debugging stub: it does not offer the target's "
                 "description (qXfer:features:read)"},
        // Let go over a new connection.
        StubCase{"drops_mid_read", FakeStub::drops_mid_read,
                 "cannot read the machine's memory: the connection to the debugging stub was "
                 "lost"},
        StubCase{"endless_hex", FakeStub::endless_hex,
                 "cannot read the machine's memory: " + too_much},
        StubCase{"endless_noise", FakeStub::endless_noise,
                 "cannot read the machine's memory: " + too_much},
        StubCase{"slow_bytes", FakeStub::slow_bytes, "cannot read the machine's memory: " + late},
        // The first read's 5 s are for all of its 48 pieces, and the
        // detach's 1 s follows.
        StubCase{"every_piece_in_2_s", FakeStub::slow_pieces,
                 "cannot read the machine's memory: " + late, true, true,
                 std::chrono::milliseconds(6000)},
        StubCase{"detach_never_answered_for_list", FakeStub::never_detaches, may_be_stopped, false,
                 false}),
    cases::Named());

// What the stub does wrong at the save, and the line that says so; the
// memory holds the string only if the run succeeded.
struct SaveCase {
  const char* name;
  FakeStub::Quirk quirk;
  int status;
  std::string error;  // after "didi: ADDRESS: "
  bool left_stopped = false;
  bool garbled = false;                // the memory is neither as before nor saved
  image::Bytes (*memory)() = nullptr;  // what the memory must be, where not as before nor saved
  image::Bytes (*other)() = nullptr;   // the machine that other_machine_behind puts there
};

class StubAtTheSave : public testing::TestWithParam<SaveCase> {};

TEST_P(StubAtTheSave, ChangesMemoryOnlyIfSaved) {
  const SaveCase& c = GetParam();
  FakeStub stub(hello_memory(), c.quirk);
  if (c.other != nullptr) stub.behind_the_address_later(c.other());
  Timed t = timed_run({DIDI_BINARY, "--gdb", stub.address()}, hello_image::keys);
  EXPECT_EQ(t.result.status, c.status);
  EXPECT_EQ(t.result.err, c.error.empty() ? "" : "didi: " + stub.address() + ": " + c.error + "\n");
  EXPECT_LT(t.took, few_deadlines);
  if (c.memory != nullptr) {
    EXPECT_TRUE(stub.memory() == c.memory()) << "memory";
  } else if (!c.garbled) {
    EXPECT_TRUE(stub.memory() == (c.status == 0 ? hello_saved() : hello_memory())) << "memory";
  }
  EXPECT_EQ(stub.left_stopped(), c.left_stopped);
  EXPECT_FALSE(stub.used_out_of_step());
  EXPECT_LE(stub.detaches(), 1) << "a machine let go twice";
}

const std::string not_saved = "cannot save the example string: ";
const std::string put_back = "; the old bytes were put back";
const std::string not_put_back =
    "; the old bytes could not be put back: the data area may hold part of the string";
const std::string wrong = "the string did not read back as written";
// The machine written, no longer behind the address, is not let go: QEMU
// keeps a machine stopped when its debugger goes.
const std::string elsewhere =
    "the connection to the debugging stub was lost; the old bytes were not put back: the machine "
    "behind the address is not the one written; the machine may still be stopped: it no longer "
    "answers at the address";

// Machines that answer a reconnect in place of the one written: one whose
// memory is all other bytes, one whose memory file has another name and the
// old bytes in its data area, and one whose data area holds neither the
// string nor the old bytes.
image::Bytes other_machine() {
  return image::Bytes(0x40000, 0x5A);
}

image::Bytes other_name() {
  image::Bytes bytes = hello_memory();
  bytes[hello_image::file.name_at] = 'J';
  return bytes;
}

image::Bytes other_data() {
  image::Bytes bytes = hello_memory();
  bytes[hello_image::file.data_start() + 1] = 'Q';
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Quirks, StubAtTheSave,
    testing::Values(
        SaveCase{"console_output_before_the_stop_reply", FakeStub::console_output, 0, ""},
        SaveCase{"description_whole_in_its_first_piece", FakeStub::whole_description, 0, ""},
        // Before any key: the machine stays stopped, and is let go by a detach.
        SaveCase{"refuses_to_resume", FakeStub::nacks_resume, 2,
                 "cannot let the machine go on: " + refused},
        SaveCase{"never_detaches", FakeStub::never_detaches, 0,
                 "the string was saved, but the machine may still be stopped: the debugging stub "
                 "did not answer within 1 second",
                 true},
        SaveCase{"no_stop_reply", FakeStub::no_stop_reply, 2, "cannot stop the machine: " + late},
        SaveCase{"endless_ack", FakeStub::endless_ack, 2, not_saved + too_much + put_back},
        // The late answer must not be taken for the next request's.
        SaveCase{"answers_a_write_late", FakeStub::late_write, 2, not_saved + late + put_back},
        // An empty answer is a stub that does not take the request.
        SaveCase{"does_not_take_writes", FakeStub::no_writes, 2, not_saved + refused + put_back},
        SaveCase{"bad_write_checksums", FakeStub::bad_write_checksums, 2,
                 not_saved + refused + put_back},
        SaveCase{"write_then_a_refused_read_back", FakeStub::refuses_read_back, 2,
                 not_saved + refused + put_back},
        SaveCase{"drops_at_the_write", FakeStub::drops_at_the_write, 2,
                 not_saved + "the connection to the debugging stub was lost" + put_back},
        SaveCase{"garbles_a_write", FakeStub::garbles_a_write, 2, not_saved + wrong + put_back},
        SaveCase{"garbles_every_write", FakeStub::garbles_every_write, 2,
                 not_saved + wrong + not_put_back, false, true},
        // The fifth resend would be read as the next answer: the put-back
        // goes over a new connection.
        SaveCase{"four_bad_checksums_then_a_resend", FakeStub::bad_checksums_then_resend, 2,
                 not_saved + refused + put_back},
        // The read-back gives the old bytes, but the put-back's write was
        // refused: memory holds the string.
        SaveCase{"put_back_answered_E01", FakeStub::refuses_put_back, 2,
                 not_saved + refused + not_put_back, false, false, hello_saved},
        // Nothing goes into the machine that answers the reconnect.
        SaveCase{"another_machine_behind_the_address", FakeStub::other_machine_behind, 2,
                 not_saved + elsewhere, false, false, other_machine, other_machine},
        SaveCase{"another_name_behind_the_address", FakeStub::other_machine_behind, 2,
                 not_saved + elsewhere, false, false, other_name, other_name},
        SaveCase{"other_data_behind_the_address", FakeStub::other_machine_behind, 2,
                 not_saved + elsewhere, false, false, other_data, other_data}),
    cases::Named());

// A signal that ends a program, sent while it waits for a stub that is slow
// or says nothing, ends it at once, and the machine is let go; once the
// string is being written, the save is settled first.
struct SignalCase {
  const char* name;
  FakeStub::Quirk quirk;
  std::string keys;    // all of them come before the signal
  bool saved = false;  // the string was being written: the save is settled first
  // The stub takes no detach: the line says so, with status 2, not the
  // signal.
  bool not_let_go = false;
};

class SignalWhileWaiting : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileWaiting, EndsAtOnceAndLetsGo) {
  const SignalCase& c = GetParam();
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    FakeStub stub(hello_memory(), c.quirk);
    auto start = std::chrono::steady_clock::now();
    process::Result r = didi_in_two_parts(DIDI_BINARY, stub.address(), c.keys, "", [&](pid_t pid) {
      if (pid > 0) kill(pid, signal_number);
    });
    if (c.not_let_go) {
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(": interrupted by a signal; the machine may still be stopped: "),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.status, 128 + signal_number) << r.err;
    }
    // The keys' 1.5 s, the signal's 0.5 s and the detach's 1 s, not a deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    EXPECT_TRUE(stub.memory() == (c.saved ? hello_saved() : hello_memory()));
    if (c.quirk != FakeStub::silent) {
      EXPECT_FALSE(stub.left_stopped());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Quirks, SignalWhileWaiting,
    testing::Values(SignalCase{"silent", FakeStub::silent, "", false, true},
                    SignalCase{"never_acks", FakeStub::never_acks, "", false, true},
                    SignalCase{"slow_bytes", FakeStub::slow_bytes, ""},
                    // The rest of that answer must not be read as
                    // the detach's.
                    SignalCase{"mid_a_long_answer", FakeStub::slow_long_answer, ""},
                    SignalCase{"no_stop_reply_at_the_save", FakeStub::no_stop_reply,
                               hello_image::keys},
                    SignalCase{"slow_write", FakeStub::slow_writes, hello_image::keys, true}),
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
  EXPECT_EQ(r.err,
            "didi-image: " + protected_machine.address() +
                ": the machine is not in real mode, whose memory the program reads: protected mode "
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

// An IPv6 address is given in brackets; both programs reach it.
TEST(Live, StubOnIpv6Loopback) {
  FakeStub stub(hello_memory(), FakeStub::none, true);
  REQUIRE_TOOL(stub.listening(), "no IPv6 loopback (::1): --gdb [::1]:PORT is not tried");
  process::Result r = process::run({DIDI_BINARY, "--gdb", stub.address()}, hello_image::keys);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(stub.memory() == hello_saved());
  EXPECT_FALSE(stub.left_stopped());
  r = process::run({DIDI_IMAGE_BINARY, "show", "--gdb", stub.address(), "HELLO"}, "");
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

// An address that is not HOST:PORT, or whose port is not one, is a usage
// error before anything is connected.
TEST(Live, AddressMustBeHostAndPort) {
  int port = 0;
  int listener = loopback_listener(&port);  // what a port cut to 16 bits would reach
  const std::string beyond = "127.0.0.1:" + std::to_string(port + 65536);
  const std::string not_host_and_port = "not HOST:PORT";
  const std::string not_a_port = "the port is not a number from 1 to 65535";
  const std::vector<std::pair<std::string, std::string>> addresses = {
      {"1234", not_host_and_port},
      {"localhost:", not_host_and_port},
      {":1234", not_host_and_port},
      {beyond, not_a_port},
      {"127.0.0.1:0", not_a_port},
      {"127.0.0.1:-1", not_a_port},
      {"127.0.0.1:http", not_a_port},
      {"127.0.0.1:99999999999999999999", not_a_port},
      // Brackets are [HOST]'s, whole and with a host between them, or none.
      {"[]:1234", not_host_and_port},
      {"[::1:1234", not_host_and_port},
      {"::1]:1234", not_host_and_port}};
  for (const auto& [address, why] : addresses) {
    for (const char* program : {DIDI_BINARY, DIDI_IMAGE_BINARY}) {
      bool didi = program == std::string(DIDI_BINARY);
      std::vector<std::string> argv = {program, "--gdb", address};
      if (!didi) argv.insert(argv.begin() + 1, "list");
      process::Result r = process::run(argv, hello_image::keys);
      EXPECT_EQ(r.status, 2) << address;
      std::string name = didi ? "didi" : "didi-image";
      EXPECT_EQ(r.err, name + ": invalid argument '" + address + "' for '--gdb': " + why +
                           "\nTry '" + name + " --help' for more information.\n");
    }
  }
  struct pollfd p = {listener, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "something connected";
  close(listener);
}

// A port may be written with leading zeros, as many as a user likes: both
// programs reach the stub there.
TEST(Live, PortWithLeadingZeros) {
  FakeStub stub(hello_memory());
  std::string port = stub.address().substr(stub.address().rfind(':') + 1);
  std::string address = "127.0.0.1:" + std::string(40, '0') + port;
  process::Result r = process::run({DIDI_BINARY, "--gdb", address}, hello_image::keys);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(stub.memory() == hello_saved());
  r = process::run({DIDI_IMAGE_BINARY, "show", "--gdb", address, "HELLO"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(stub.left_stopped());
}

// The highest port is one: it is connected to, not refused as a usage error.
TEST(Live, HighestPortIsAPort) {
  // Bound and not listening, so that nothing else takes it: a connection is
  // refused.
  int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(65535);
  if (bind(held, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(held);
    GTEST_SKIP() << "127.0.0.1:65535 is taken here: the highest port is not tried";
  }
  for (const char* program : {DIDI_BINARY, DIDI_IMAGE_BINARY}) {
    bool didi = program == std::string(DIDI_BINARY);
    std::vector<std::string> argv = {program, "--gdb", "127.0.0.1:65535"};
    if (!didi) argv.insert(argv.begin() + 1, "list");
    process::Result r = process::run(argv, hello_image::keys);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, (didi ? "didi" : "didi-image") +
                         std::string(": 127.0.0.1:65535: cannot connect to the machine's "
                                     "debugging stub: Connection refused\n"));
  }
  close(held);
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
// once it runs again: a hang-up, before the dialogue as in it, with its
// status and line.
struct EndingCase {
  const char* name;
  int signal_number;
  int status;
  std::string error;  // the line, where the program says one
};

class SignalDuringTheFirstRead : public testing::TestWithParam<EndingCase> {};

TEST_P(SignalDuringTheFirstRead, ActsOnceTheMachineRuns) {
  const EndingCase& c = GetParam();
  FakeStub stub(hello_memory(), FakeStub::slow_reads);
  process::Result r = run_in_two_parts(stub, "", "", [&](pid_t pid) {
    if (pid > 0) kill(pid, c.signal_number);
  });
  EXPECT_EQ(r.status, c.status) << r.err;
  if (!c.error.empty()) {  // the shell says the others
    EXPECT_EQ(r.err, c.error);
  }
  EXPECT_FALSE(stub.left_stopped());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheFirstRead,
                         testing::Values(EndingCase{"sigterm", SIGTERM, 128 + SIGTERM, ""},
                                         EndingCase{"sigint", SIGINT, 128 + SIGINT, ""},
                                         EndingCase{"sigquit", SIGQUIT, 128 + SIGQUIT, ""},
                                         EndingCase{"sighup", SIGHUP, 2,
                                                    "didi: hung up before the string was saved\n"}),
                         cases::Named());

// A signal that cuts a wait short, then a detach that fails: the line says
// that the machine may still be stopped (status 2), at didi's save and at
// didi-image's list as at didi's first read (SignalWhileWaiting's silent
// stub), where the signal would end the program without a word.
struct NotLetGoCase {
  const char* name;
  FakeStub::Quirk quirk;
  bool list;          // didi-image list, not didi
  std::string keys;   // all of them come before the signal
  std::string error;  // after "PROGRAM: ADDRESS: ", before the detach's failure
};

class SignalThenNoDetach : public testing::TestWithParam<NotLetGoCase> {};

TEST_P(SignalThenNoDetach, SaysTheMachineMayBeStopped) {
  const NotLetGoCase& c = GetParam();
  FakeStub stub(hello_memory(), c.quirk);
  stub.never_detach();
  process::TempDir dir;
  std::string program = DIDI_BINARY;
  if (c.list) {  // run as didi is: PROGRAM --gdb ADDRESS
    program = dir.path("list");
    process::write_file(program,
                        std::string("#!/bin/sh\nexec '") + DIDI_IMAGE_BINARY + "' list \"$@\"\n");
    chmod(program.c_str(), 0755);
  }
  process::Result r = didi_in_two_parts(program, stub.address(), c.keys, "", [](pid_t pid) {
    if (pid > 0) kill(pid, SIGTERM);
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, std::string(c.list ? "didi-image: " : "didi: ") + stub.address() + ": " +
                       c.error + may_be_stopped + "\n");
  EXPECT_TRUE(stub.memory() == hello_memory());
}

const std::string cut_short = "interrupted by a signal; ";

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalThenNoDetach,
    testing::Values(NotLetGoCase{"list", FakeStub::slow_reads, true, "",
                                 "cannot read the machine's memory: " + cut_short},
                    NotLetGoCase{"save", FakeStub::no_stop_reply, false, hello_image::keys,
                                 "cannot stop the machine: " + cut_short},
                    // The read is done in some 20 ms: the signal comes in
                    // the detach's 1 s.
                    NotLetGoCase{"list_at_the_detach", FakeStub::none, true, "", ""}),
    cases::Named());

// Whether the process is stopped (by a signal of job control).
bool is_stopped(pid_t pid) {
  std::string stat = process::read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end != std::string::npos && stat.compare(end, 3, ") T") == 0;
}

// Ctrl-Z (SIGTSTP) while the machine is stopped for the first read stops
// the program only once the machine runs again: a program stopped for job
// control never keeps the machine stopped with it. The keys come after the
// pause, so that the program is still there to be stopped however late the
// signal comes.
TEST(Live, StopForJobControlWaitsForTheMachineToRun) {
  FakeStub stub(hello_memory(), FakeStub::slow_reads);
  bool ran = false, stopped = false;
  process::Result r =
      didi_in_two_parts(DIDI_BINARY, stub.address(), "", hello_image::keys, [&](pid_t pid) {
        if (pid <= 0) return;
        kill(pid, SIGTSTP);
        for (int i = 0; i < 1000 && !stopped; ++i) {  // until it has stopped, or 10 s
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (!ran) ran = !stub.left_stopped();
          stopped = is_stopped(pid);
        }
        if (!ran) ran = !stub.left_stopped();
        kill(pid, SIGCONT);
      });
  EXPECT_TRUE(ran) << "the machine stayed stopped while the program was";
  EXPECT_TRUE(stopped) << "the program never stopped";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(stub.memory() == hello_saved());
}

// A hang-up that was ignored when the program started (nohup) does not cut
// a wait for the stub short: the run goes on.
TEST(Live, IgnoredHangUpDuringTheReadIsIgnored) {
  FakeStub stub(hello_memory(), FakeStub::slow_reads);
  process::Result r = didi_in_two_parts(
      DIDI_BINARY, stub.address(), hello_image::keys, "",
      [&](pid_t pid) {
        if (pid > 0) kill(pid, SIGHUP);
      },
      "trap '' HUP; ");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(stub.memory() == hello_saved());
  EXPECT_FALSE(stub.left_stopped());
}

// Once the string is saved the run has succeeded, on a running machine as on
// an image: a hang-up at the last key wait, or output lost at "Done.",
// still gives 0.
TEST(Live, SavedRunSucceedsWhateverFollows) {
  const std::string keys = hello_image::keys.substr(0, hello_image::keys.size() - 1);
  {
    SCOPED_TRACE("hang-up at the last key wait");
    FakeStub stub(hello_memory());
    process::Result r = didi_in_two_parts(DIDI_BINARY, stub.address(), keys, "", [](pid_t pid) {
      if (pid > 0) kill(pid, SIGHUP);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(stub.memory() == hello_saved());
    EXPECT_FALSE(stub.left_stopped());
  }
  {
    SCOPED_TRACE("output lost at Done.");
    FakeStub stub(hello_memory());
    process::TempDir dir;
    const std::string before_done = scenarios::asked("HELLO", "200") +
                                    scenarios::address(7264, 98) + scenarios::string_prompt +
                                    "HI\r\n";
    process::Result r =
        process::run({"/bin/sh", "-c",
                      "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(before_done.size()) +
                          " \"$0\" --gdb \"$1\" >\"$2\"",
                      DIDI_BINARY, stub.address(), dir.path("out")},
                     hello_image::keys);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "didi: the string was saved, but not all output could be written: File too "
              "large\n");
    EXPECT_TRUE(stub.memory() == hello_saved());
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
