// Alt with a letter or a digit, as a PC console gives it: 0 and a scan code
// of its own. The DOS program reads these from the BIOS and has no need of
// the table; the platforms that make PC keys of something else do.
#include "pc_keys.h"

namespace didi {
namespace {

struct LetterScan {
  uint8_t letter;
  uint8_t scan;
};

// The scan code of each letter's key.
const LetterScan letter_scans[] = {
    {'A', 0x1E}, {'B', 0x30}, {'C', 0x2E}, {'D', 0x20}, {'E', 0x12}, {'F', 0x21}, {'G', 0x22},
    {'H', 0x23}, {'I', 0x17}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26}, {'M', 0x32}, {'N', 0x31},
    {'O', 0x18}, {'P', 0x19}, {'Q', 0x10}, {'R', 0x13}, {'S', 0x1F}, {'T', 0x14}, {'U', 0x16},
    {'V', 0x2F}, {'W', 0x11}, {'X', 0x2D}, {'Y', 0x15}, {'Z', 0x2C}};

}  // namespace

uint8_t alt_scan(uint8_t key) {
  if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 0x20);
  for (unsigned i = 0; i < sizeof letter_scans / sizeof letter_scans[0]; ++i) {
    if (letter_scans[i].letter == key) return letter_scans[i].scan;
  }
  if (key >= '1' && key <= '9') return static_cast<uint8_t>(pc::alt_1 + (key - '1'));
  if (key == '0') return static_cast<uint8_t>(pc::alt_1 + 9);
  return 0;
}

}  // namespace didi
