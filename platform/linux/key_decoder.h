// Turns the bytes a terminal sends into the keypad's key codes.
#pragma once
#include <stdint.h>

namespace didi {

struct KeyDecoder {
  uint8_t state;      // where in an escape sequence the decoder is
  uint8_t param;      // first numeric parameter of a sequence, saturated
  uint8_t params;     // parameter separators seen so far
  uint8_t has_param;  // whether the first parameter has any digit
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
