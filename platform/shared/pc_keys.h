// The keys of a PC keyboard as the keypad's: what a PC console gives for
// Enter, Tab, Shift+Tab, Backspace and small letters becomes the keypad's
// finish, case toggle, mode toggle, erase and letter keys. The handheld's own
// keyboard sends the keypad's codes, which pass unchanged.
#pragma once
#include <stdint.h>

namespace didi {

// The PC console's codes for its keys: the characters the key map takes,
// and the scan codes, after a 0, of the keys that only end a key wait (the
// keypad's own six are in keys.h).
namespace pc {

const uint8_t backspace = 0x08;
const uint8_t tab = 0x09;
const uint8_t carriage_return = 0x0D;  // Enter, keypad Enter, Ctrl-M

const uint8_t ctrl_at = 0x03;   // Ctrl-@, which the console gives as 0, 03h
const uint8_t back_tab = 0x0F;  // Shift+Tab
const uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F;  // F6 is the keypad's
const uint8_t f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44;
const uint8_t f11 = 0x85, f12 = 0x86;
const uint8_t home = 0x47, up = 0x48, page_up = 0x49, center = 0x4C, right = 0x4D;
const uint8_t end = 0x4F, down = 0x50, page_down = 0x51, insert = 0x52;
const uint8_t alt_1 = 0x78;  // Alt+1 .. Alt+9, then Alt+0 at 0x81

}  // namespace pc

// A key as a console gives it: a character, or 0 and a scan code.
struct PcKey {
  uint8_t code;
  uint8_t scan;
};

// The key the editor gets for a key typed on a PC keyboard.
PcKey keypad_key(PcKey typed);

// keypad_key, and in letter mode a letter that the keypad types with a digit
// key (M N O P Q R U V W Z, either case) as that key: every PC keyboard's, the
// terminal's, the page's and DIDI.COM's console. mode is the editor's as the
// key comes (get_str.h: letters_upper for letter mode, either case, or
// digits_only).
PcKey typed_key(PcKey typed, uint8_t mode);

// The scan code that Alt with a letter (of either case) or a digit gives
// after a 0; 0 for any other key (pc_alt_keys.cpp, which DIDI.COM leaves out).
uint8_t alt_scan(uint8_t key);

}  // namespace didi
