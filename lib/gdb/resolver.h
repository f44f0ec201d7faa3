// Where a host name points, as every other program on the machine finds it:
// a numeric IPv4 or IPv6 address as it is, else c-ares, which reads the
// hosts file (/etc/hosts), asks the name servers of /etc/resolv.conf, in the
// order /etc/nsswitch.conf gives, for IPv4 and IPv6 addresses, and knows
// "localhost" (127.0.0.1 and ::1) where the file lacks it. It needs none of
// the C library's modules, which a static program cannot load. The look-up
// runs in a child process, so that a hosts file that never ends (a device,
// a pipe) or a name server that never answers costs no more than the
// caller's deadline: the child is killed there.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#include "remote.h"

namespace gdb {

struct HostAddress {
  struct sockaddr_storage address;
  socklen_t length;
};

// The most addresses a name gives.
const size_t most_addresses = 8;

struct HostAddresses {
  HostAddress at[most_addresses];
  size_t count = 0;
};

// host's addresses at port (most_addresses of them, in c-ares's order,
// which sorts them as RFC 6724 does, the reachable first) into found, by the
// deadline. ok (at least one address), not_found (no such name, or no
// address for it), timed_out (by passed, or no name server answered),
// interrupted (wake_fd became readable; -1: never), or failed (*error is
// errno's, or below 0 the resolver's: no name server answered, or none
// could).
Result resolve(const char* host, uint16_t port, Deadline by, int wake_fd, HostAddresses* found,
               int* error);

// Why resolve timed out or failed, for people (gdb::reason says the rest);
// waited_ms: how long the caller gave it.
const char* resolve_reason(Result result, int error, int waited_ms);

}  // namespace gdb
