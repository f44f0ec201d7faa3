// What the DOS test helpers share: their one argument, and failing.
#pragma once
#include <stdint.h>

#include "dos.h"

// The program segment prefix at offset 0 of the program's segment.
extern "C" char __psp[];

namespace helper {

// The first word of the command line, NUL-terminated in the PSP.
inline const char* argument() {
  char* tail = __psp + 0x81;
  uint8_t length = static_cast<uint8_t>(__psp[0x80]);
  char* p = tail;
  while (p < tail + length && *p == ' ') ++p;
  char* end = p;
  while (end < tail + length && *end != ' ' && *end != '\r') ++end;
  *end = 0;
  return p;
}

[[noreturn]] inline void fail(const char* message) {
  uint16_t length = 0;
  while (message[length] != 0) ++length;
  dos::write(dos::stderr_handle, message, length);
  dos::terminate(1);
}

}  // namespace helper
