// The keypad line editor.
#pragma once
#include <stdint.h>

namespace didi {

// Input modes: letter mode in upper or lower case, or digit mode.
const uint8_t letters_upper = 0;
const uint8_t letters_lower = 1;
const uint8_t digits_only = 2;

// Reads up to size characters into str (which holds size + 1 bytes), echoing
// each one as it is stored, and ends the text with a NUL.
void get_str(char* str, int16_t size, uint8_t mode);

// What DnCase adds to a letter for lower case.
const uint8_t lower_case = 0x20;

// The editor's state: one editor, kept where a platform that shows the mode
// and the case (the page) can read it while get_str waits for a key.
struct Editor {
  char* str;
  int16_t size;
  int16_t index;
  uint8_t DnCase;  // 0 or lower_case
  uint8_t ndone;   // 0 once the entry is finished
  uint8_t mode;    // letters_upper (letters, in DnCase's case) or digits_only
};
extern Editor editor;

// Whether the editor is reading an entry: from get_str's start to its end.
inline bool editor_reading() {
  return editor.index < editor.size && editor.ndone != 0;
}

}  // namespace didi
