// A world of names of the test's own, for the resolver: a child process in
// mount and network namespaces of its own, with the test's files bound over
// /etc/hosts, /etc/resolv.conf (one name server, 127.0.0.1) and
// /etc/nsswitch.conf (files, then DNS), its own loopback, and a tiny DNS
// server on 127.0.0.1 port 53 that knows one name for IPv4 and one for IPv6.
// Making namespaces takes root (CAP_SYS_ADMIN).
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace own_names {

// The DNS server's names and their one address each.
inline constexpr const char* v4_name = "dnshost";
inline constexpr const char* v4_address = "127.0.0.1";  // where the tests' stubs listen
inline constexpr const char* v6_name = "dnshost6";
inline constexpr const char* v6_address = "::1";

enum class Dns {
  answers,  // A for v4_name, AAAA for v6_name, no such name for the rest
  silent,   // reads each query and never answers
  none,     // nothing listens on the port
};

struct World {
  std::string hosts_file;  // bound over /etc/hosts (a path: /dev/zero never ends)
  Dns dns;
};

// What run_in gives back: the child's words, or why there were none.
struct Told {
  bool no_namespace = false;  // this process may not make namespaces
  std::string words;          // what work returned, in the child
  std::string trouble;        // the child's set-up failed, or it never ended
};

// Runs work in a child inside world and gives back what it returned. The
// child is killed if it has not ended after give_up_ms (a hang is a
// failure, not a wait for ever).
Told run_in(const World& world, const std::function<std::string()>& work, int give_up_ms);

}  // namespace own_names
