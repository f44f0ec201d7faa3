// Text output shared by all platforms: line ends and "%u", on top of write_out.
#include "console.h"

namespace didi {
namespace {

// Writes text with its line ends; with a value, each "%u" stands for it.
void write_text(const char* text, const uint16_t* value) {
  const char* run = text;
  for (; *text != 0; ++text) {
    bool line_end = *text == '\n';
    bool number = value != 0 && text[0] == '%' && text[1] == 'u';
    if (!line_end && !number) continue;
    write_out(run, static_cast<uint16_t>(text - run));
    if (line_end) {
      write_out("\r\n", 2);
    } else {
      char digits[5];
      uint16_t count = 0;
      uint16_t rest = *value;
      do {
        digits[4 - count++] = static_cast<char>('0' + rest % 10);
        rest = static_cast<uint16_t>(rest / 10);
      } while (rest != 0);
      write_out(digits + 5 - count, count);
      ++text;
    }
    run = text + 1;
  }
  write_out(run, static_cast<uint16_t>(text - run));
}

}  // namespace

void putch(char c) {
  write_out(&c, 1);
}

void puts(const char* text) {
  write_text(text, 0);
  write_out("\r\n", 2);
}

void printf(const char* format) {
  write_text(format, 0);
}

void printf(const char* format, uint16_t value) {
  write_text(format, &value);
}

}  // namespace didi
