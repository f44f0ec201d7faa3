// Any byte stream, with pauses anywhere: the decoder takes every byte, never
// delivers a lone 0, and delivers no extended key but the PC keyboard's, and
// the keypad's six only for the keys that stand for them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "key_decoder.h"

namespace {

// Scan codes the PC keyboard gives: the main block and cursor keys, Alt with
// the digits, F11 and F12; 0 for a key the decoder does not know.
bool known_scan(uint8_t scan) {
  return scan <= 0x53 || (scan >= 0x78 && scan <= 0x81) || scan == 0x85 || scan == 0x86;
}

void check(const didi::KeyCodes& keys) {
  if (keys.count > 2) abort();
  if (keys.count == 2 && (keys.code[0] != 0 || !known_scan(keys.code[1]))) abort();
  if (keys.count == 1 && keys.code[0] == 0) abort();
}

}  // namespace

// Input: pairs of bytes. The first of a pair says whether a pause (the
// escape timeout) comes before the second, which the terminal sends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  didi::KeyDecoder decoder{};
  for (size_t i = 0; i + 1 < size; i += 2) {
    if ((data[i] & 1) != 0) check(didi::decode_timeout(decoder));
    check(didi::decode_byte(decoder, data[i + 1]));
  }
  if (didi::decoder_pending(decoder)) {
    check(didi::decode_timeout(decoder));
    if (didi::decoder_pending(decoder)) abort();  // a pause always ends a sequence
  }
  return 0;
}
