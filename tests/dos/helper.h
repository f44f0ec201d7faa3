// What the DOS test helpers share: their one argument, and failing.
#pragma once
#include <stdint.h>

#include "dos.h"
#include "machine.h"

namespace helper {

// The first word of the command line, made NUL-terminated in place: a .COM
// program's PSP lies at offset 0 of its segment.
inline const char* argument() {
  char* tail = reinterpret_cast<char*>(machine::psp_tail);
  uint8_t length = *reinterpret_cast<uint8_t*>(machine::psp_tail_length);
  char* p = tail;
  while (p < tail + length && *p == ' ') ++p;
  char* end = p;
  while (end < tail + length && *end != ' ' && *end != '\r') ++end;
  *end = 0;
  return p;
}

inline void fail(const char* message) {
  dos_write_text(machine::stderr_handle, message);
  dos_terminate(1);
}

}  // namespace helper
