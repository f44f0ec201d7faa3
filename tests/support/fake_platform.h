// An in-memory console and memory for running the core inside a test.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keypad_keys.h"
#include "memory_view.h"

namespace fake {

// What clrscr leaves in the captured output.
inline const std::string clear = "<clear>";

struct Run {
  std::string output;  // standard output, clearing shown as <clear>
  int status;          // exit status, or -1 when the body returned
  size_t keys_read;
};

// Memory the core sees; linear address k is memory[k]. The core reads only
// the stretch the memory view holds, and past the bytes given reads 0xFF;
// a write past them aborts.
void set_memory(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> memory();

// Runs body with the given key codes; exit ends the body early. After the
// last key getch reports the end of input.
Run run(const std::string& keys, const std::function<void()>& body);

}  // namespace fake
