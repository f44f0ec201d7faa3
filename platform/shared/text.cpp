// Text output shared by all platforms: line ends and "%u", on top of write_out.
#include "console.h"

namespace didi {
namespace {

const char line_end[] = "\r\n";
const uint16_t line_end_length = sizeof line_end - 1;

// Writes the digits of value in decimal.
void write_decimal(uint16_t value) {
  char digits[5];
  char* const end = digits + sizeof digits;
  char* first = end;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  write_out(first, static_cast<uint16_t>(end - first));
}

// Writes text with its line ends; with a value, each "%u" stands for it.
// Each case that writes ends the run before it; the others only lengthen it.
void write_text(const char* text, const uint16_t* value) {
  const char* run = text;
  for (; *text != 0; ++text) {
    if (*text == '\n') {
      write_out(run, static_cast<uint16_t>(text - run));
      write_out(line_end, line_end_length);
    } else if (value != 0 && text[0] == '%' && text[1] == 'u') {
      write_out(run, static_cast<uint16_t>(text - run));
      write_decimal(*value);
      ++text;
    } else {
      continue;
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
  write_out(line_end, line_end_length);
}

void printf(const char* format) {
  write_text(format, 0);
}

void printf(const char* format, uint16_t value) {
  write_text(format, &value);
}

}  // namespace didi
