#include "page_keys.h"

#include "keys.h"
#include "pc_keys.h"

namespace didi {
namespace web {
namespace {

uint32_t extended(uint8_t scan) {
  return bios_word(keys::extended, scan);
}

// The keys the browser names with a word, and what the BIOS gives for each;
// Tab with Shift is the BIOS's back tab.
struct NamedKey {
  const char* name;
  uint8_t code;
  uint8_t scan;  // after a 0 code
};

const NamedKey named_keys[] = {
    {"Enter", pc::carriage_return, 0},
    {"Tab", pc::tab, 0},
    {"Backspace", pc::backspace, 0},
    {"ArrowLeft", keys::extended, keys::left},
    {"Delete", keys::extended, keys::del},
    {"F6", keys::extended, keys::f6},
    {"ArrowUp", keys::extended, pc::up},
    {"ArrowDown", keys::extended, pc::down},
    {"ArrowRight", keys::extended, pc::right},
    {"Home", keys::extended, pc::home},
    {"End", keys::extended, pc::end},
    {"PageUp", keys::extended, pc::page_up},
    {"PageDown", keys::extended, pc::page_down},
    {"Insert", keys::extended, pc::insert},
    {"Clear", keys::extended, pc::center},  // the numeric keypad's 5 without Num Lock
    {"F1", keys::extended, pc::f1},
    {"F2", keys::extended, pc::f2},
    {"F3", keys::extended, pc::f3},
    {"F4", keys::extended, pc::f4},
    {"F5", keys::extended, pc::f5},
    {"F7", keys::extended, pc::f7},
    {"F8", keys::extended, pc::f8},
    {"F9", keys::extended, pc::f9},
    {"F10", keys::extended, pc::f10},
    {"F11", keys::extended, pc::f11},
    {"F12", keys::extended, pc::f12},
};

bool same_name(const char* known, const char* name, uint32_t length) {
  uint32_t i = 0;
  for (; i < length; ++i) {
    if (known[i] != name[i]) return false;
  }
  return known[i] == 0;
}

uint32_t named_key(const char* name, uint32_t length, uint32_t modifiers) {
  for (unsigned i = 0; i < sizeof named_keys / sizeof named_keys[0]; ++i) {
    const NamedKey& key = named_keys[i];
    if (!same_name(key.name, name, length)) continue;
    if (key.code == pc::tab && (modifiers & shift_held) != 0) return extended(pc::back_tab);
    return bios_word(key.code, key.scan);
  }
  return no_key;
}

// A character with Ctrl: the control code of a letter or of @ [ \ ] ^ _,
// Ctrl-@ (also Ctrl-2) as the BIOS gives it; no key for the rest.
uint32_t control_key(uint8_t c) {
  if (c == '@' || c == '2') return extended(pc::ctrl_at);
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 0x20);
  if (c >= 'A' && c <= '_') return bios_word(static_cast<uint8_t>(c - 0x40), 0);
  return no_key;
}

uint32_t character_key(uint8_t c, uint32_t modifiers) {
  // Ctrl and Alt together are AltGr where a layout has it: the browser names
  // the character AltGr typed.
  if ((modifiers & (alt_held | ctrl_held)) == (alt_held | ctrl_held)) return bios_word(c, 0);
  if ((modifiers & alt_held) != 0) {
    uint8_t scan = alt_scan(c);
    return scan != 0 ? extended(scan) : no_key;
  }
  if ((modifiers & ctrl_held) != 0) return control_key(c);
  return bios_word(c, 0);
}

}  // namespace

uint32_t bios_key(const char* name, uint32_t length, uint32_t modifiers) {
  // A name of one ASCII byte is the character the key types; other single
  // characters have no code in the PC's character set as DOS reads it here.
  if (length == 1) {
    uint8_t c = static_cast<uint8_t>(name[0]);
    return c >= 0x20 && c < 0x7F ? character_key(c, modifiers) : no_key;
  }
  return named_key(name, length, modifiers);
}

// The keypad, block by block in the order the page lays the keys out: the
// letters it has keys for, four to a row; the digit keys as a calculator's,
// 7 8 9 / 4 5 6 / 1 2 3 / 0 and the point, with the letters they stand for
// in letter mode (a test holds them to what the editor stores); and the
// extended keys the editor acts on, in a column beside the digits.
const KeypadKey keypad[] = {
    {"A", "", "A", 'A', letter_block},
    {"B", "", "B", 'B', letter_block},
    {"C", "", "C", 'C', letter_block},
    {"D", "", "D", 'D', letter_block},
    {"E", "", "E", 'E', letter_block},
    {"F", "", "F", 'F', letter_block},
    {"G", "", "G", 'G', letter_block},
    {"H", "", "H", 'H', letter_block},
    {"I", "", "I", 'I', letter_block},
    {"J", "", "J", 'J', letter_block},
    {"K", "", "K", 'K', letter_block},
    {"L", "", "L", 'L', letter_block},
    {"S", "", "S", 'S', letter_block},
    {"T", "", "T", 'T', letter_block},
    {"X", "", "X", 'X', letter_block},
    {"Y", "", "Y", 'Y', letter_block},
    {"7", "M", "7 M: 7, or M in letter mode", '7', digit_block},
    {"8", "N", "8 N: 8, or N in letter mode", '8', digit_block},
    {"9", "O", "9 O: 9, or O in letter mode", '9', digit_block},
    {"4", "P", "4 P: 4, or P in letter mode", '4', digit_block},
    {"5", "Q", "5 Q: 5, or Q in letter mode", '5', digit_block},
    {"6", "R", "6 R: 6, or R in letter mode", '6', digit_block},
    {"1", "U", "1 U: 1, or U in letter mode", '1', digit_block},
    {"2", "V", "2 V: 2, or V in letter mode", '2', digit_block},
    {"3", "W", "3 W: 3, or W in letter mode", '3', digit_block},
    {"0", "Z", "0 Z: 0, or Z in letter mode", '0', digit_block},
    {".", " ", "point, or a space in letter mode", '.', digit_block},
    {"Enter", "", "Enter, finishes the entry", keys::enter << 8, function_block},
    {"Shift", "", "Shift, toggles the case", keys::shift << 8, function_block},
    {"Alt", "", "Alt, toggles letters and digits", keys::alt << 8, function_block},
    {"Del", "", "Del, erases the last character", keys::del << 8, function_block},
};

const uint32_t keypad_count = sizeof keypad / sizeof keypad[0];

}  // namespace web
}  // namespace didi
