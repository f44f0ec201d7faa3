// The letters a PC keyboard has and the keypad types with its digit keys
// (M N O P Q R U V W Z): in letter mode each is the digit key that stands
// for it, so that a PC's own M types M; in digit mode it stays a letter,
// which the editor ignores there. DIDI.COM leaves this out: the smallest
// form tried took 32 bytes there, and carried the program past 4 KiB.
#include "get_str.h"
#include "pc_keys.h"

namespace didi {
namespace {

// The letter each digit key 0..9 stands for in letter mode, as the editor
// stores it; the tests type each through the editor.
const char digit_key_letters[] = "ZUVWPQRMNO";

}  // namespace

PcKey typed_key(PcKey typed, uint8_t mode) {
  PcKey key = keypad_key(typed);
  if (key.code == 0 || mode != letters_upper) return key;
  for (uint8_t digit = 0; digit < 10; ++digit) {
    if (static_cast<uint8_t>(digit_key_letters[digit]) == key.code) {
      key.code = static_cast<uint8_t>('0' + digit);
    }
  }
  return key;
}

}  // namespace didi
