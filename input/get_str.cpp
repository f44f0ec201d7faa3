#include "get_str.h"

#include "console.h"
#include "keys.h"

namespace didi {
namespace {

// Within a call the case is DnCase's alone, and the mode is letters or
// digits: letters_lower becomes letter_mode with DnCase set.
const uint8_t letter_mode = letters_upper;
const uint8_t digit_mode = digits_only;

// The letters that the digit keys 0..9 stand for in letter mode. Every help
// text says so; a test holds them to what the editor stores.
const char digit_letters[] = "ZUVWPQRMNO";

uint8_t read_key() {
  uint16_t key = getch();
  if (key == end_of_input) input_ended();
  return static_cast<uint8_t>(key);
}

void store(Editor& ed, char c) {
  putch(c);
  ed.str[ed.index] = c;
  ++ed.index;
}

// Keys whose letters the keypad sends directly; the rest come from digit keys.
bool is_direct_letter(uint8_t key) {
  return (key >= 'A' && key <= 'L') || key == 'S' || key == 'T' || key == 'X' || key == 'Y';
}

void letter_key(Editor& ed, uint8_t key) {
  if (is_direct_letter(key)) {
    store(ed, static_cast<char>(key + ed.DnCase));
  } else if (key >= '0' && key <= '9') {
    store(ed, static_cast<char>(digit_letters[key - '0'] + ed.DnCase));
  } else if (key == '.') {
    store(ed, ' ');
  }
}

void digit_key(Editor& ed, uint8_t key) {
  if ((key >= '0' && key <= '9') || key == '.') store(ed, static_cast<char>(key));
}

void extended_key(Editor& ed, uint8_t scan) {
  switch (scan) {
    case keys::enter:
    case keys::f6:
      ed.ndone = 0;
      puts("");
      break;
    case keys::shift:
      if (ed.mode == letter_mode) ed.DnCase = ed.DnCase == lower_case ? 0 : lower_case;
      break;
    case keys::alt:
      ed.mode = ed.mode == letter_mode ? digit_mode : letter_mode;
      break;
    case keys::left:
    case keys::del:
      if (ed.index > 0) {
        --ed.index;
        printf("\b \b");
      }
      break;
    default:
      break;
  }
}

}  // namespace

Editor editor;

void get_str(char* str, int16_t size, uint8_t mode) {
  Editor& ed = editor;
  ed.str = str;
  ed.size = size;
  ed.index = 0;
  ed.DnCase = 0;
  ed.ndone = 1;
  ed.mode = mode;
  if (ed.mode == letters_lower) {
    ed.DnCase = lower_case;
    ed.mode = letter_mode;
  }
  while (ed.index < ed.size && ed.ndone != 0) {
    uint8_t key = read_key();
    if (key == keys::extended) {
      extended_key(ed, read_key());
    } else if (ed.mode == letter_mode) {
      letter_key(ed, key);
    } else {
      digit_key(ed, key);
    }
  }
  if (ed.ndone != 0) puts("");
  str[ed.index] = 0;
}

}  // namespace didi
