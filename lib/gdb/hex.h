// Hex digits as the remote protocol writes them: checksums, memory and
// registers. For lib/gdb's own files.
#pragma once

namespace gdb {

inline const char hex_digits[] = "0123456789abcdef";

// A digit's value, or -1.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte that two digits give, or -1.
inline int hex_byte(const char* pair) {
  int high = hex_value(pair[0]), low = hex_value(pair[1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace gdb
