// Where a debugging stub listens, as a user names it: HOST:PORT, or
// [HOST]:PORT for an IPv6 address, checked before anything is connected.
#pragma once

namespace gdb {

struct StubAddress {
  char host[256];
  char port[6];  // decimal, 1 to 65535
};

// Takes text apart into address: null, or why it is not one, in a phrase.
const char* parse_stub_address(const char* text, StubAddress* address);

}  // namespace gdb
