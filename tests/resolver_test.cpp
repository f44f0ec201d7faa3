// Host names as the resolver finds them, in a world of the test's own (a
// hosts file, a DNS server): names of the hosts file however long its lines
// and comments, names only DNS knows, for IPv4 and IPv6, and the deadline and
// the wake descriptor ending a hosts file that never ends or a name server
// that never answers.
#include "resolver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "named_cases.h"
#include "own_names.h"
#include "process.h"
#include "tool_check.h"

namespace {

using cases::PrintTo;
using own_names::Dns;

// How long each look-up may take, and how long a test waits for its child
// before it calls it hung.
constexpr int resolve_ms = 1000;
constexpr int hung_ms = 10000;

const char* const hosts_file =
    "# the stub's machine\n"
    "10.0.0.1\tstub other  # a comment\n"
    "\n"
    "   \t\n"
    "fd00::2 stub\n"
    "not-an-address stub\n";

// Names separated by spaces, from start, until text is bytes long.
std::string padded(std::string text, size_t bytes) {
  for (int i = 0; text.size() < bytes; ++i) text += " pad" + std::to_string(i);
  return text.substr(0, bytes);
}

// A line of 5,000 bytes that names stubhost past its 1,023rd byte.
std::string long_line() {
  return padded(padded("192.0.2.8 first", 2000) + " stubhost", 5000) + "\n";
}

// A comment in which the bytes from the 1,024th on read as a line of their
// own that names stubhost: a reader of lines of 1,023 bytes takes it.
std::string long_comment() {
  std::string line = "192.0.2.9 other #";
  line.append(1023 - line.size(), '-');
  return padded(line + "192.0.2.66 stubhost", 5000) + "\n";
}

// A name with one address more than a look-up keeps, and the ones it keeps.
std::string nine_addresses() {
  std::string lines;
  for (int i = 1; i <= 9; ++i) lines += "10.0.1." + std::to_string(i) + " many\n";
  return lines;
}
std::string eight_kept() {
  std::string said = "ok";
  for (int i = 1; i <= 8; ++i)
    said += (i == 1 ? " 10.0.1." : ", 10.0.1.") + std::to_string(i) + " 1234";
  return said;
}

struct ResolverCase {
  const char* name;
  std::string hosts;  // the hosts file's text
  Dns dns;
  const char* host;
  std::string said;                  // the result, and the addresses found, with the port
  const char* hosts_path = nullptr;  // a file other than one of hosts' text
  bool woken = false;                // the wake descriptor readable from the start
  bool unreadable = false;           // the hosts file's to root alone, the look-up nobody's
};

// Who the look-up runs as when the hosts file is unreadable to it.
constexpr uid_t nobody = 65534;

std::string result_name(gdb::Result result, int error) {
  switch (result) {
    case gdb::ok:
      return "ok";
    case gdb::not_found:
      return "not_found";
    case gdb::timed_out:
      return "timed_out";
    case gdb::interrupted:
      return "interrupted";
    default:
      return std::string("failed: ") + gdb::resolve_reason(result, error, resolve_ms);
  }
}

std::string written(const gdb::HostAddress& a) {
  char text[INET6_ADDRSTRLEN] = "";
  uint16_t port = 0;
  if (a.address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a.address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a.address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  return std::string(text) + " " + std::to_string(port);
}

// The look-up, in the child: what it gave, in words.
std::string look_up(const ResolverCase& c) {
  if (c.unreadable && (setgid(nobody) != 0 || setuid(nobody) != 0)) return "not nobody";
  int wake[2];
  if (pipe(wake) != 0 || (c.woken && write(wake[1], "x", 1) != 1)) return "no wake descriptor";
  gdb::HostAddresses found;
  int error = 0;
  gdb::Result result = gdb::resolve(c.host, 1234, gdb::deadline_after(resolve_ms),
                                    c.woken ? wake[0] : -1, &found, &error);
  std::string said = result_name(result, error);
  for (size_t i = 0; i < found.count; ++i) said += (i == 0 ? " " : ", ") + written(found.at[i]);
  return said;
}

class Resolver : public testing::TestWithParam<ResolverCase> {};

TEST_P(Resolver, FindsWhatTheWorldSays) {
  const ResolverCase& c = GetParam();
  process::TempDir dir;
  process::write_file(dir.path("hosts"), c.hosts);
  ASSERT_EQ(chmod(dir.path("hosts").c_str(), c.unreadable ? 0600 : 0644), 0);
  own_names::World world{c.hosts_path ? c.hosts_path : dir.path("hosts"), c.dns};
  own_names::Told told = own_names::run_in(
      world, [&] { return look_up(c); }, hung_ms);
  REQUIRE_TOOL(!told.no_namespace, "a mount namespace of the test's own needs root");
  ASSERT_EQ(told.trouble, "");
  EXPECT_EQ(told.words, c.said);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resolver,
    testing::Values(
        ResolverCase{"ipv4_as_it_is", hosts_file, Dns::none, "192.0.2.7", "ok 192.0.2.7 1234"},
        ResolverCase{"ipv6_as_it_is", hosts_file, Dns::none, "::1", "ok ::1 1234"},
        ResolverCase{"name_in_the_hosts_file", hosts_file, Dns::answers, "stub",
                     "ok 10.0.0.1 1234, fd00::2 1234"},
        ResolverCase{"any_case", hosts_file, Dns::answers, "STUB",
                     "ok 10.0.0.1 1234, fd00::2 1234"},
        ResolverCase{"second_name_of_a_line", hosts_file, Dns::answers, "other",
                     "ok 10.0.0.1 1234"},
        ResolverCase{"commented_out", hosts_file, Dns::answers, "comment", "not_found"},
        ResolverCase{"unknown", hosts_file, Dns::answers, "elsewhere", "not_found"},
        ResolverCase{"localhost_without_the_file", hosts_file, Dns::answers, "localhost",
                     "ok ::1 1234, 127.0.0.1 1234"},
        ResolverCase{"localhost_with_an_unreadable_hosts_file", hosts_file, Dns::answers,
                     "localhost", "ok ::1 1234, 127.0.0.1 1234", nullptr, false, true},
        ResolverCase{"more_addresses_than_kept", nine_addresses(), Dns::answers, "many",
                     eight_kept()},
        ResolverCase{"name_past_1023_bytes_of_a_line", long_line(), Dns::answers, "stubhost",
                     "ok 192.0.2.8 1234"},
        ResolverCase{"name_only_in_a_long_comment", long_comment(), Dns::answers, "stubhost",
                     "not_found"},
        ResolverCase{"hosts_file_that_never_ends", "", Dns::answers, "stub", "timed_out",
                     "/dev/zero"},
        ResolverCase{"name_only_dns_knows", hosts_file, Dns::answers, own_names::v4_name,
                     std::string("ok ") + own_names::v4_address + " 1234"},
        ResolverCase{"ipv6_only_dns_knows", hosts_file, Dns::answers, own_names::v6_name,
                     std::string("ok ") + own_names::v6_address + " 1234"},
        ResolverCase{"name_server_that_never_answers", hosts_file, Dns::silent, own_names::v4_name,
                     "timed_out"},
        ResolverCase{"no_name_server", hosts_file, Dns::none, own_names::v4_name,
                     "failed: Could not contact DNS servers"},
        ResolverCase{"woken_while_the_hosts_file_goes_on", "", Dns::answers, "stub", "interrupted",
                     "/dev/zero", true},
        ResolverCase{"woken_while_the_name_server_is_silent", hosts_file, Dns::silent,
                     own_names::v4_name, "interrupted", nullptr, true}),
    cases::Named());

}  // namespace
