#include "key_decoder.h"

namespace didi {
namespace {

enum State : uint8_t { ground, escape, csi, csi_bracket, ss3 };

constexpr uint8_t esc = 0x1B;

// Scan codes of the keypad's extended keys.
constexpr uint8_t scan_finish = 0x1C;
constexpr uint8_t scan_f6 = 0x40;
constexpr uint8_t scan_case = 0x2A;
constexpr uint8_t scan_mode = 0x38;
constexpr uint8_t scan_left = 0x4B;
constexpr uint8_t scan_delete = 0x53;

constexpr KeyCodes nothing{0, {0, 0}};
KeyCodes plain(uint8_t code) {
  return KeyCodes{1, {code, 0}};
}
KeyCodes extended(uint8_t scan) {
  return KeyCodes{2, {0, scan}};
}

KeyCodes ground_byte(KeyDecoder& d, uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return plain(static_cast<uint8_t>(byte - 0x20));
  switch (byte) {
    case esc:
      d.state = escape;
      return nothing;
    case '\r':
    case '\n':
      return extended(scan_finish);
    case '\t':
      return extended(scan_case);
    case 0x7F:
    case 0x08:
      return extended(scan_left);
    case 0x00:
      // A lone 0 would read as the start of an extended key.
      return nothing;
    default:
      return plain(byte);
  }
}

void start_sequence(KeyDecoder& d, uint8_t state) {
  d.state = state;
  d.param = 0;
  d.params = 0;
  d.has_param = 0;
}

// A key with a modifier repeats its code as "1;m" or adds ";m"; only the
// first parameter names the key.
bool no_key_number(const KeyDecoder& d) {
  return d.has_param == 0 || d.param == 1;
}

KeyCodes csi_final(const KeyDecoder& d, uint8_t final) {
  switch (final) {
    case 'D':
      return no_key_number(d) ? extended(scan_left) : nothing;
    case 'Q':
      return no_key_number(d) ? extended(scan_mode) : nothing;
    case 'Z':
      return extended(scan_mode);
    case '~':
    case '^':
    case '$':
    case '@':
      if (d.param == 3) return extended(scan_delete);
      if (d.param == 17) return extended(scan_f6);
      if (d.param == 12) return extended(scan_mode);
      return nothing;
    default:
      return nothing;
  }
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
    return byte == 'B' ? extended(scan_mode) : nothing;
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
  if (byte == 'D') return extended(scan_left);
  if (byte == 'Q') return extended(scan_mode);
  if (byte >= 0x20 && byte <= 0x7E) return nothing;
  return ground_byte(d, byte);
}

KeyCodes escape_byte(KeyDecoder& d, uint8_t byte) {
  if (byte == '[') {
    start_sequence(d, csi);
  } else if (byte == 'O') {
    start_sequence(d, ss3);
  } else if (byte != esc) {
    d.state = ground;  // Alt with a key: dropped whole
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
  return lone_escape ? plain(esc) : nothing;
}

}  // namespace didi
