// The keys of a PC keyboard as the keypad's: what a PC console gives for
// Enter, Tab, Shift+Tab, Backspace and small letters becomes the keypad's
// finish, case toggle, mode toggle, erase and letter keys, and in letter mode
// a letter that the keypad types with a digit key (M N O P Q R U V W Z)
// becomes that key, so that a PC's own M types M. The handheld's own
// keyboard sends the keypad's codes, which pass unchanged.
#include "pc_keys.h"

#include "get_str.h"
#include "keys.h"

namespace didi {
namespace {

struct KeyMapping {
  PcKey typed;
  PcKey keypad;
};

// The letter each digit key 0..9 stands for in letter mode, as the editor
// stores it; the tests type each through the editor.
const char digit_key_letters[] = "ZUVWPQRMNO";

// Every other key, the keypad's own extended keys among them, is unchanged.
const KeyMapping pc_key_map[] = {
    {{pc::carriage_return, 0}, {keys::extended, keys::enter}},      // finish
    {{pc::tab, 0}, {keys::extended, keys::shift}},                  // case toggle
    {{keys::extended, pc::back_tab}, {keys::extended, keys::alt}},  // mode toggle
    {{pc::backspace, 0}, {keys::extended, keys::left}},             // erase
};

}  // namespace

PcKey keypad_key(PcKey typed) {
  if (typed.code >= 'a' && typed.code <= 'z') {
    typed.code = static_cast<uint8_t>(typed.code - 0x20);  // case is the toggle's
    return typed;
  }
  if (typed.code != 0) typed.scan = 0;
  for (unsigned i = 0; i < sizeof pc_key_map / sizeof pc_key_map[0]; ++i) {
    const KeyMapping& m = pc_key_map[i];
    if (m.typed.code == typed.code && m.typed.scan == typed.scan) return m.keypad;
  }
  return typed;
}

// In digit mode a letter stays itself, and the editor ignores it there.
PcKey typed_key(PcKey typed, uint8_t mode) {
  PcKey key = keypad_key(typed);
  if (mode != letters_upper) return key;
  uint8_t digit = '0';
  for (const char* letter = digit_key_letters; *letter != 0; ++letter, ++digit) {
    if (static_cast<uint8_t>(*letter) == key.code) key.code = digit;
  }
  return key;
}

}  // namespace didi
