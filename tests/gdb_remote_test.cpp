// The remote serial protocol against a fake stub on the other end of a
// socket pair: framing and checksums, escapes and repeats, acknowledgements
// and a resent packet, error answers, packets cut anywhere, and a stub that
// says nothing or goes away.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "fake_stub.h"
#include "named_cases.h"
#include "process.h"
#include "remote.h"

namespace {

using cases::PrintTo;

class Stub : public testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    remote_.fd = pair[0];
    stub_ = pair[1];
  }
  void TearDown() override {
    gdb::disconnect(remote_);
    if (stub_ >= 0) close(stub_);
  }
  // What the stub says, in the pieces given, each after a pause.
  void say(const std::vector<std::string>& pieces, int gap_ms = 0) {
    for (const auto& piece : pieces) {
      if (gap_ms > 0) usleep(gap_ms * 1000);
      ASSERT_EQ(write(stub_, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
  }
  // Everything the client has sent so far.
  std::string heard() {
    std::string text;
    char buffer[4096];
    for (;;) {
      ssize_t got = recv(stub_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got <= 0) return text;
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  gdb::Remote remote_;
  int stub_ = -1;
};

struct PacketCase {
  const char* name;
  std::vector<std::string> sent;  // by the stub, in pieces
  gdb::Result result;
  std::string payload;  // as the client takes it
  std::string acks;     // what the client answers
  int gap_ms = 0;       // before each piece
};

class Receives : public Stub, public testing::WithParamInterface<PacketCase> {};

TEST_P(Receives, PacketsAsTheStubFramesThem) {
  const PacketCase& c = GetParam();
  std::thread talk([&] { say(c.sent, c.gap_ms); });
  char out[64];
  size_t length = 0;
  gdb::Result result =
      gdb::receive_packet(remote_, out, sizeof out, &length, gdb::deadline_after(500));
  talk.join();
  EXPECT_EQ(result, c.result);
  if (c.result == gdb::ok) {
    EXPECT_EQ(std::string(out, length), c.payload);
  }
  EXPECT_EQ(heard(), c.acks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Receives,
    testing::Values(
        PacketCase{"plain", {rsp_packet("OK")}, gdb::ok, "OK", "+"},
        PacketCase{"after_an_ack_and_noise", {"+x" + rsp_packet("OK")}, gdb::ok, "OK", "+"},
        PacketCase{"escaped_bytes", {rsp_packet("a}\x03}\x04}]")}, gdb::ok, "a#$}", "+"},
        PacketCase{"repeated_byte", {rsp_packet("0* ")}, gdb::ok, "0000", "+"},
        PacketCase{"cut_anywhere", {"$O", "K", "#", "9", "a"}, gdb::ok, "OK", "+"},
        PacketCase{"bad_checksum_then_good", {"$OK#00", rsp_packet("OK")}, gdb::ok, "OK", "-+"},
        PacketCase{"too_long", {rsp_packet(std::string(80, 'x'))}, gdb::overrun, "", ""},
        PacketCase{"repeated_past_the_room", {rsp_packet("0*~0*~")}, gdb::overrun, "", ""},
        // 64 bytes of payload take at most 128 on the wire, and 64 of noise.
        PacketCase{"noise_without_end", {std::string(300, 'x')}, gdb::overrun, "", ""},
        PacketCase{"hex_without_end", {"$" + std::string(300, '0')}, gdb::overrun, "", ""},
        // The deadline is the exchange's, not each byte's.
        PacketCase{"a_byte_at_a_time_past_the_deadline",
                   {"$", "O", "K", "#", "9", "a"},
                   gdb::timed_out,
                   "",
                   "",
                   150},
        PacketCase{"silence", {}, gdb::timed_out, "", ""},
        PacketCase{"half_a_packet", {"$O"}, gdb::timed_out, "", ""}),
    cases::Named());

TEST_F(Stub, SendsFramedAndWaitsForTheAck) {
  std::thread talk([&] {
    usleep(50 * 1000);
    say({"-"});  // asks for it again
    usleep(50 * 1000);
    say({"+"});
  });
  EXPECT_EQ(gdb::send_packet(remote_, "m1c200,4", 8, gdb::deadline_after(500)), gdb::ok);
  talk.join();
  EXPECT_EQ(heard(), rsp_packet("m1c200,4") + rsp_packet("m1c200,4"));
}

TEST_F(Stub, EscapesWhatTheFramingUses) {
  say({"+"});
  EXPECT_EQ(gdb::send_packet(remote_, "a#b$c}d*", 8, gdb::deadline_after(500)), gdb::ok);
  EXPECT_EQ(heard(), rsp_packet("a}\x03"
                                "b}\x04"
                                "c}]d}\x0a"));
}

TEST_F(Stub, ReadsMemoryInHex) {
  say({"+", rsp_packet("48454c4c4f")});
  uint8_t bytes[5];
  EXPECT_EQ(gdb::read_memory(remote_, 0x1C650, bytes, 5, gdb::deadline_after(500)), gdb::ok);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "HELLO");
  EXPECT_EQ(heard(), rsp_packet("m1c650,5") + "+");
}

TEST_F(Stub, ErrorAnswersAreRefusals) {
  say({"+", rsp_packet("E14")});
  uint8_t bytes[2];
  EXPECT_EQ(gdb::read_memory(remote_, 0, bytes, 2, gdb::deadline_after(500)), gdb::refused);
  say({"+", rsp_packet("E01")});
  EXPECT_EQ(gdb::write_memory(remote_, 0, bytes, 2, gdb::deadline_after(500)), gdb::refused);
  uint64_t value;
  say({"+", rsp_packet("")});  // a register the stub does not know
  EXPECT_EQ(gdb::read_register(remote_, 19, &value, gdb::deadline_after(500)), gdb::refused);
}

TEST_F(Stub, RegistersAreLittleEndian) {
  say({"+", rsp_packet("11000060")});
  uint64_t value = 0;
  EXPECT_EQ(gdb::read_register(remote_, 19, &value, gdb::deadline_after(500)), gdb::ok);
  EXPECT_EQ(value, 0x60000011u);
  EXPECT_EQ(heard(), rsp_packet("p13") + "+");
}

TEST_F(Stub, StopIsTheInterruptByteAndAStopReply) {
  say({rsp_packet("T02thread:01;")});
  EXPECT_EQ(gdb::stop(remote_, gdb::deadline_after(500)), gdb::ok);
  EXPECT_EQ(heard(), "\x03+");
}

TEST_F(Stub, StopPassesOverConsoleOutput) {
  say({rsp_packet("O48690a") + rsp_packet("T02thread:01;")});
  EXPECT_EQ(gdb::stop(remote_, gdb::deadline_after(500)), gdb::ok);
  EXPECT_EQ(heard(), "\x03++");
}

TEST_F(Stub, AcknowledgementAmidEndlessBytesIsGivenUp) {
  say({std::string(300, 'x')});
  EXPECT_EQ(gdb::send_packet(remote_, "?", 1, gdb::deadline_after(500)), gdb::overrun);
}

// A signal whose handler returns cuts the wait short; the wait goes on.
TEST_F(Stub, SignalDuringAWaitIsWaitedThrough) {
  struct sigaction action = {}, before;
  action.sa_handler = [](int) {};
  sigaction(SIGUSR1, &action, &before);  // without SA_RESTART: poll gives EINTR
  pthread_t waiting = pthread_self();
  std::thread talk([&] {
    usleep(100 * 1000);
    pthread_kill(waiting, SIGUSR1);
    usleep(100 * 1000);
    say({"+", rsp_packet("OK")});
  });
  char out[8];
  size_t length = 0;
  EXPECT_EQ(gdb::exchange(remote_, "D", out, sizeof out, &length, gdb::deadline_after(500)),
            gdb::ok);
  talk.join();
  sigaction(SIGUSR1, &before, nullptr);
}

// The wake descriptor readable: every wait gives up at once.
TEST_F(Stub, WakeInterruptsTheWait) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "!", 1), 1);
  remote_.wake_fd = pipe_ends[0];
  char out[8];
  size_t length = 0;
  EXPECT_EQ(gdb::receive_packet(remote_, out, sizeof out, &length, gdb::deadline_after(2000)),
            gdb::interrupted);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST_F(Stub, AStubThatGoesAwayLosesTheConnection) {
  close(stub_);
  stub_ = -1;
  uint8_t bytes[2];
  EXPECT_EQ(gdb::read_memory(remote_, 0, bytes, 2, gdb::deadline_after(500)), gdb::failed);
}

}  // namespace
