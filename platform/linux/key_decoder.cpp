#include "key_decoder.h"

#include <stddef.h>

#include "get_str.h"
#include "keys.h"
#include "pc_keys.h"

namespace didi {
namespace {

enum State : uint8_t { ground, escape, csi, csi_bracket, ss3 };

constexpr uint8_t esc = 0x1B;

// Keys come out as the PC console gives them (pc_keys.h): the keypad acts on
// its own six (keys.h: Enter, F6, Shift, Alt, Left, Delete); every other key
// only ends a key wait. F2 and Shift+Tab stand in for Alt.
constexpr uint8_t scan_unknown = 0x00;

struct ByteScan {
  uint8_t byte;
  uint8_t scan;
};

// The VT keys, ESC [ number ~.
constexpr ByteScan numbered_keys[] = {
    {1, pc::home},      {2, pc::insert}, {3, keys::del}, {4, pc::end},   {5, pc::page_up},
    {6, pc::page_down}, {7, pc::home},   {8, pc::end},   {11, pc::f1},   {12, keys::alt},
    {13, pc::f3},       {14, pc::f4},    {15, pc::f5},   {17, keys::f6}, {18, pc::f7},
    {19, pc::f8},       {20, pc::f9},    {21, pc::f10},  {23, pc::f11},  {24, pc::f12}};

// The Linux console's F1..F5, ESC [ [ letter.
constexpr ByteScan linux_console_keys[] = {
    {'A', pc::f1}, {'B', keys::alt}, {'C', pc::f3}, {'D', pc::f4}, {'E', pc::f5}};

// st's Delete and its modified forms, ESC [ letter with no number or the one
// given: its own delete-character, erase-line and delete-line sequences.
struct StKey {
  uint8_t final;
  uint8_t number;  // 0: none
};
constexpr StKey st_delete_keys[] = {{'P', 0}, {'K', 2}, {'M', 0}};  // Delete, Shift+, Ctrl+

// The keys sent as ESC [ letter or ESC O letter (xterm, VT100; rxvt sends
// the arrows with Shift or Ctrl as small letters).
constexpr ByteScan final_letters[] = {
    {'A', pc::up},    {'a', pc::up},     {'B', pc::down},   {'b', pc::down},   {'C', pc::right},
    {'c', pc::right}, {'D', keys::left}, {'d', keys::left}, {'E', pc::center}, {'F', pc::end},
    {'H', pc::home},  {'P', pc::f1},     {'Q', keys::alt},  {'R', pc::f3},     {'S', pc::f4}};

// The application keypad's operators, ESC O letter.
constexpr ByteScan application_keypad_operators[] = {{'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
                                                     {'n', '.'}, {'o', '/'}, {'X', '='}};

// The scan code that a table gives byte, or scan_unknown.
template <size_t n>
uint8_t look_up(const ByteScan (&table)[n], uint8_t byte) {
  for (const ByteScan& row : table) {
    if (row.byte == byte) return row.scan;
  }
  return scan_unknown;
}

constexpr KeyCodes nothing{0, {0, 0}};
KeyCodes plain(uint8_t code) {
  return KeyCodes{1, {code, 0}};
}
KeyCodes extended(uint8_t scan) {
  return KeyCodes{2, {0, scan}};
}

// A key as the PC console gives it, through the PC key map; mode matters
// only to letters.
KeyCodes pc_key(uint8_t code, uint8_t scan, uint8_t mode = letters_upper) {
  PcKey key = typed_key(PcKey{code, scan}, mode);
  return key.code == 0 ? extended(key.scan) : plain(key.code);
}

KeyCodes ground_byte(KeyDecoder& d, uint8_t byte) {
  switch (byte) {
    case esc:
      d.state = escape;
      return nothing;
    case '\n':
      return pc_key(pc::carriage_return, 0);  // Enter where the terminal still sends LF
    case 0x7F:
      return pc_key(pc::backspace, 0);  // Backspace on most terminals
    case 0x00:
      // A lone 0 would read as the start of an extended key.
      return extended(pc::ctrl_at);
    default:
      return pc_key(byte, 0, d.editor_mode);
  }
}

void start_sequence(KeyDecoder& d, uint8_t state) {
  d.state = state;
  d.param = 0;
  d.params = 0;
  d.has_param = 0;
}

bool is_st_delete(const KeyDecoder& d, uint8_t final) {
  for (const StKey& key : st_delete_keys) {
    bool number_matches = key.number == 0 ? d.has_param == 0 : d.param == key.number;
    if (key.final == final && number_matches && d.params == 0) return true;
  }
  return false;
}

// The key a sequence's final letter names, ESC [ letter or ESC O letter;
// Shift+Tab, ESC [ Z, goes through the PC key map.
KeyCodes final_letter_key(uint8_t final) {
  if (final == 'Z') return pc_key(0, pc::back_tab);
  return extended(look_up(final_letters, final));
}

// The keys sent as ESC [ number ~ (VT220, xterm, rxvt and the Linux console).
KeyCodes numbered_key(uint8_t number) {
  return extended(look_up(numbered_keys, number));
}

KeyCodes csi_final(const KeyDecoder& d, uint8_t final) {
  switch (final) {
    case '~':
    case '^':
    case '$':
    case '@':
      return numbered_key(d.param);
    default:
      // Before a letter, numbers only say which modifiers were held ("1;5",
      // or "5" where xterm's modifyCursorKeys is 0 or 1): the plain key.
      return is_st_delete(d, final) ? extended(keys::del) : final_letter_key(final);
  }
}

// The PC's numeric keypad in application mode: ESC O and a letter.
KeyCodes application_keypad_key(uint8_t final) {
  if (final >= 'p' && final <= 'y') return plain(static_cast<uint8_t>('0' + (final - 'p')));
  if (final == 'M') return extended(keys::enter);
  uint8_t character = look_up(application_keypad_operators, final);
  return character != scan_unknown ? plain(character) : final_letter_key(final);
}

// Alt with a key, sent as ESC and the key.
KeyCodes alt_key(uint8_t byte) {
  return extended(alt_scan(byte));  // scan_unknown for a key without one
}

void collect_parameter(KeyDecoder& d, uint8_t byte) {
  if (byte == ';' || byte == ':') {
    ++d.params;
  } else if (byte >= '0' && byte <= '9' && d.params == 0) {
    d.has_param = 1;
    unsigned value = d.param * 10u + (byte - '0');
    d.param = static_cast<uint8_t>(value > 0xFF ? 0xFF : value);
  }
}

bool is_parameter(uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool is_intermediate(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F && byte != '$';
}
bool is_final(uint8_t byte) {
  return (byte >= 0x40 && byte <= 0x7E) || byte == '$';
}

KeyCodes sequence_byte(KeyDecoder& d, uint8_t byte) {
  if (d.state == csi && byte == '[' && d.has_param == 0 && d.params == 0) {
    d.state = csi_bracket;  // the Linux console's F1..F5: ESC [ [ A..E
    return nothing;
  }
  if (d.state == csi_bracket) {
    d.state = ground;
    return extended(look_up(linux_console_keys, byte));
  }
  if (is_parameter(byte)) {
    collect_parameter(d, byte);
    return nothing;
  }
  if (is_intermediate(byte)) return nothing;
  d.state = ground;
  if (!is_final(byte)) return ground_byte(d, byte);  // not a sequence after all
  return csi_final(d, byte);
}

KeyCodes ss3_byte(KeyDecoder& d, uint8_t byte) {
  if (is_parameter(byte)) return nothing;
  d.state = ground;
  if (byte >= 0x20 && byte <= 0x7E) return application_keypad_key(byte);
  return ground_byte(d, byte);
}

KeyCodes escape_byte(KeyDecoder& d, uint8_t byte) {
  if (byte == '[') {
    start_sequence(d, csi);
  } else if (byte == 'O') {
    start_sequence(d, ss3);
  } else if (byte != esc) {  // ESC ESC: Alt with a key that sends a sequence
    d.state = ground;
    return alt_key(byte);
  }
  return nothing;
}

}  // namespace

KeyCodes decode_byte(KeyDecoder& decoder, uint8_t byte) {
  switch (decoder.state) {
    case escape:
      return escape_byte(decoder, byte);
    case csi:
    case csi_bracket:
      return sequence_byte(decoder, byte);
    case ss3:
      return ss3_byte(decoder, byte);
    default:
      return ground_byte(decoder, byte);
  }
}

bool decoder_pending(const KeyDecoder& decoder) {
  return decoder.state != ground;
}

KeyCodes decode_timeout(KeyDecoder& decoder) {
  bool lone_escape = decoder.state == escape;
  decoder.state = ground;
  return lone_escape ? plain(esc) : extended(scan_unknown);
}

}  // namespace didi
