// Turns the bytes a terminal sends into the keypad's key codes, the PC
// console's: a character, or 0 and a scan code. What it takes:
//
//   bytes                          key                     codes
//   a..z                           the letter's key        A..Z
//   CR, LF                         Enter                   0 1Ch
//   Tab                            case toggle             0 2Ah
//   BS, DEL                        erase                   0 4Bh
//   NUL (Ctrl-@, Ctrl-Space)       Ctrl-@                  0 03h
//   any other byte but ESC         itself                  the byte
//   ESC [ A / B / C / D            Up / Down / Right / Left  0 48h / 50h / 4Dh / 4Bh
//   ESC [ a..d, ESC O a..d         the same (rxvt, modified)
//   ESC [ P, ESC [ 2 K, ESC [ M    Delete, Shift+ and Ctrl+Delete (st)  0 53h
//   ESC [ E, ESC [ H, ESC [ F      keypad 5 / Home / End   0 4Ch / 47h / 4Fh
//   ESC [ Z                        Shift+Tab: mode toggle  0 38h
//   ESC O P / Q / R / S            F1 / F2 (mode) / F3 / F4  0 3Bh / 38h / 3Dh / 3Eh
//   ESC [ [ A..E                   F1..F5 (Linux console)  as ESC O P.., F5 0 3Fh
//   ESC [ n ~ (also ^ $ @)         VT keys: 1 Home, 2 Ins, 3 Del, 4 End, 5 PgUp,
//                                  6 PgDn, 7 Home, 8 End, 11..15 F1..F5,
//                                  17..21 F6..F10, 23 F11, 24 F12; F2 is the
//                                  mode toggle, F6 finishes, Del erases
//   ESC O M                        keypad Enter            0 1Ch
//   ESC O p..y, ESC O n            keypad 0..9, point      0..9, .
//   ESC O j k l m o X              keypad * + , - / =      the character
//   ESC letter or digit            Alt with it             0 and its Alt scan code
//   ESC ESC sequence               Alt with a key (Meta as ESC): the key
//   ESC alone, then a pause        Esc                     1Bh
//   any other sequence             a key the decoder does not know: 0 00h
//
// Parameters after the first (";2" for Shift and so on), and any before a
// letter, are taken and left alone: a modified key acts as the plain one. A
// number above 255 names no key. Enter, Tab, Shift+Tab and Backspace go through the PC key map that
// DOS's console keys go through too.
#pragma once
#include <stdint.h>

namespace didi {

struct KeyDecoder {
  uint8_t state;      // where in an escape sequence the decoder is
  uint8_t param;      // first numeric parameter of a sequence, saturated
  uint8_t params;     // parameter separators seen so far
  uint8_t has_param;  // whether the first parameter has any digit
  // The editor's mode as the next key comes (get_str.h's letters_upper, as
  // a zeroed decoder starts, or digits_only), for the PC's letters that the
  // keypad types with its digit keys (pc_keys.h's typed_key).
  uint8_t editor_mode;
};

// Codes for one key: one plain code, or 0 and a scan code (0 for a key the
// decoder does not know).
struct KeyCodes {
  uint8_t count;
  uint8_t code[2];
};

// Feeds one byte from the terminal; returns the codes it completes.
KeyCodes decode_byte(KeyDecoder& decoder, uint8_t byte);

// True while the decoder waits for the rest of an escape sequence.
bool decoder_pending(const KeyDecoder& decoder);

// The rest of a sequence did not come in time: a lone ESC is the Esc key,
// a sequence cut short some key the decoder does not know.
KeyCodes decode_timeout(KeyDecoder& decoder);

}  // namespace didi
