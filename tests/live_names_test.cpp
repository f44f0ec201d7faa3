// Both programs reach a running machine by a name, in a world of names of
// the test's own (own_names.h): one of the hosts file, one only DNS knows,
// and the line that says a name is unknown or was not resolved in time.
#include <gtest/gtest.h>

#include <string>

#include "fake_stub.h"
#include "hello_file.h"
#include "named_cases.h"
#include "own_names.h"
#include "process.h"
#include "tool_check.h"

namespace {

using cases::PrintTo;
using own_names::Dns;

constexpr int hung_ms = 20000;

struct NameCase {
  const char* name;
  Dns dns;
  const char* host;
  std::string said;    // the exit status, and the failure's reason if any
  bool image = false;  // didi-image list, not didi
};

image::Bytes hello_memory() {
  image::Bytes bytes(0x40000, 0);
  image::lay_memory_file(bytes, hello_image::file);
  return bytes;
}

// In the world: the program against a stub on loopback, by host; its
// status and what follows the line's "HOST:PORT: what failed: ".
std::string reach(const NameCase& c) {
  FakeStub stub(hello_memory());
  std::string address = c.host + stub.address().substr(stub.address().rfind(':'));
  std::vector<std::string> argv = {DIDI_BINARY, "--gdb", address};
  if (c.image) argv = {DIDI_IMAGE_BINARY, "list", "--gdb", address};
  process::Result r = process::run(argv, hello_image::keys);
  std::string said = std::to_string(r.status);
  if (r.status != 0) said += " " + r.err.substr(r.err.rfind(": ") + 2);
  if (stub.left_stopped()) said += " (left stopped)";
  return said;
}

class LiveNames : public testing::TestWithParam<NameCase> {};

TEST_P(LiveNames, ReachTheStubByName) {
  process::TempDir dir;
  process::write_file(dir.path("hosts"), "127.0.0.1 localhost\n127.0.0.1 stubhost\n");
  own_names::World world{dir.path("hosts"), GetParam().dns};
  own_names::Told told = own_names::run_in(
      world, [] { return reach(GetParam()); }, hung_ms);
  REQUIRE_TOOL(!told.no_namespace, "a mount namespace of the test's own needs root");
  ASSERT_EQ(told.trouble, "");
  EXPECT_EQ(told.words, GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveNames,
    testing::Values(
        NameCase{"name_in_the_hosts_file", Dns::answers, "stubhost", "0"},
        NameCase{"name_only_dns_knows", Dns::answers, own_names::v4_name, "0"},
        NameCase{"name_only_dns_knows_for_didi_image", Dns::answers, own_names::v4_name, "0", true},
        NameCase{"unknown_name", Dns::answers, "elsewhere", "2 the host name was not found\n"},
        NameCase{"name_server_that_never_answers", Dns::silent, own_names::v4_name,
                 "2 the host name was not resolved within 5 seconds\n"}),
    cases::Named());

}  // namespace
