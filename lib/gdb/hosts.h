// Where a host name points, as a statically linked program can find it: a
// numeric IPv4 or IPv6 address, or a name of the hosts file (/etc/hosts), and
// "localhost", which every system has, as 127.0.0.1 and ::1. There is no DNS:
// the C library's resolver loads modules of the glibc it was built with at
// run time, which a static program cannot count on, and a debugging stub
// belongs on loopback anyway.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

namespace gdb {

struct HostAddress {
  struct sockaddr_storage address;
  socklen_t length;
};

// The most addresses a name gives.
const size_t most_addresses = 8;

// Fills out (most_addresses of them) with host's addresses at port, in the
// order the hosts file gives them; how many. hosts_file: the file to read
// (at most 1 MiB of it).
size_t look_up_host(const char* host, uint16_t port, HostAddress* out,
                    const char* hosts_file = "/etc/hosts");

}  // namespace gdb
