#include "stub_address.h"

#include <string.h>

namespace gdb {
namespace {

// Digits only, of a value from 1 to 65535 (leading zeros allowed).
bool is_port(const char* text) {
  unsigned long value = 0;
  if (*text == 0) return false;
  for (; *text != 0; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*text - '0');
    if (value > 65535) return false;
  }
  return value >= 1;
}

}  // namespace

const char* parse_stub_address(const char* text, StubAddress* address) {
  const char* colon = strrchr(text, ':');
  if (colon == nullptr || colon == text || colon[1] == 0) return "not HOST:PORT";
  size_t length = static_cast<size_t>(colon - text);
  if (text[0] == '[') {  // [HOST]:PORT: both brackets, and a host between them
    if (length <= 2 || text[length - 1] != ']') return "not HOST:PORT";
    ++text;
    length -= 2;
  }
  // No host has a bracket: one left over would be looked up as a name.
  if (memchr(text, '[', length) != nullptr || memchr(text, ']', length) != nullptr) {
    return "not HOST:PORT";
  }
  if (length >= sizeof address->host) return "the host name is too long";
  if (!is_port(colon + 1)) return "the port is not a number from 1 to 65535";
  memcpy(address->host, text, length);
  address->host[length] = 0;
  // Leading zeros would not fit: the value is at most five digits.
  const char* port = colon + 1;
  while (*port == '0' && port[1] != 0) ++port;
  strcpy(address->port, port);
  return nullptr;
}

}  // namespace gdb
