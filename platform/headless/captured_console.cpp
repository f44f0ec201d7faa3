#include "captured_console.h"

#include <cstdlib>

#include "console.h"

namespace captured {
namespace {

std::string text;

}  // namespace

const std::string& output() {
  return text;
}

void clear() {
  text.clear();
}

}  // namespace captured

// The locator only ever writes its warning line; nothing here clears a
// screen or reads a key, and nothing ends the process from inside it.
namespace didi {

void clrscr() {}

uint16_t getch() {
  return end_of_input;
}

void input_ended() {
  std::abort();
}

void write_out(const char* bytes, uint16_t count) {
  captured::text.append(bytes, count);
}

void exit(int16_t status) {
  std::exit(status);
}

}  // namespace didi
