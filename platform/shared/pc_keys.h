// The keys of a PC keyboard as the keypad's: what a PC console gives for
// Enter, Tab, Shift+Tab, Backspace and small letters becomes the keypad's
// finish, case toggle, mode toggle, erase and letter keys. The handheld's own
// keyboard sends the keypad's codes, which pass unchanged.
#pragma once
#include <stdint.h>

namespace didi {

// A key as a console gives it: a character, or 0 and a scan code.
struct PcKey {
  uint8_t code;
  uint8_t scan;
};

// The key the editor gets for a key typed on a PC keyboard.
PcKey keypad_key(PcKey typed);

}  // namespace didi
