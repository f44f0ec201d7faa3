// The keys of the page: the keypad's, which it draws as buttons, and the PC
// keyboard's, which it reads by the names the browser gives them
// (KeyboardEvent.key) and hands on as the BIOS gives them. The console's
// getch puts both through the PC key map, as DIDI.COM does.
#pragma once
#include <stdint.h>

namespace didi {
namespace web {

// A key as the BIOS gives it: the character in the low byte, the scan code in
// the high byte (the map takes the scan code only after a 0).
inline uint16_t bios_word(uint8_t code, uint8_t scan) {
  return static_cast<uint16_t>(scan << 8 | code);
}

// The PC gives no key: a modifier alone, or a key the BIOS has no code for.
const uint32_t no_key = 0xFFFFFFFF;

// The modifiers held, as bios_key takes them.
const uint32_t shift_held = 1;
const uint32_t ctrl_held = 2;
const uint32_t alt_held = 4;

// The BIOS's word for the key the browser names name (length bytes of
// UTF-8), with the modifiers held; no_key for none.
uint32_t bios_key(const char* name, uint32_t length, uint32_t modifiers);

// The keypad's three blocks, as the device lays them out.
enum KeypadBlock { letter_block, digit_block, function_block };

// One key of the drawn keypad.
struct KeypadKey {
  const char* label;   // as the key is marked
  const char* letter;  // a digit key's letter in letter mode (the point's space), else ""
  const char* spoken;  // what a screen reader says of it
  uint32_t word;       // its codes, as bios_word
  KeypadBlock block;
};

extern const KeypadKey keypad[];
extern const uint32_t keypad_count;

}  // namespace web
}  // namespace didi
