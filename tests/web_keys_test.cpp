// The page's keys: the drawn keypad types what its keys are marked with, and
// the browser's keys reach the dialogue as the BIOS gives them.
#include <gtest/gtest.h>

#include <string>

#include "fake_platform.h"
#include "get_str.h"
#include "named_cases.h"
#include "page_keys.h"
#include "pc_keys.h"

namespace {

using cases::PrintTo;
using didi::web::no_key;

// What the editor stores for one key of the keypad in the given mode, the
// key going through the PC key map as the page's keys do.
std::string typed(uint32_t word, uint8_t mode) {
  uint8_t editor_mode = mode == didi::digits_only ? mode : didi::letters_upper;
  didi::PcKey key =
      didi::typed_key({static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)}, editor_mode);
  std::string codes(1, static_cast<char>(key.code));
  if (key.code == 0) codes += static_cast<char>(key.scan);
  char str[2] = {};
  fake::run(codes + keypad::enter, [&] { didi::get_str(str, 1, mode); });
  return str;
}

TEST(Keypad, EachKeyTypesWhatItIsMarkedWith) {
  for (uint32_t i = 0; i < didi::web::keypad_count; ++i) {
    const didi::web::KeypadKey& key = didi::web::keypad[i];
    std::string label = key.label;
    SCOPED_TRACE(label);
    if (label.size() != 1) continue;  // the extended keys: below
    bool digit_key = (label[0] >= '0' && label[0] <= '9') || label == ".";
    // Digit keys and the point type their letter in letter mode and their label in digit mode; the
    // other keys with a label of one character are tried in letter mode only.
    EXPECT_EQ(typed(key.word, didi::letters_upper), digit_key ? key.letter : label);
    if (digit_key) {
      EXPECT_EQ(typed(key.word, didi::digits_only), label);
    }
  }
}

TEST(Keypad, ExtendedKeysAreTheEditors) {
  struct Marked {
    const char* label;
    uint8_t scan;
  };
  const Marked expected[] = {{"Enter", didi::keys::enter},
                             {"Shift", didi::keys::shift},
                             {"Alt", didi::keys::alt},
                             {"Del", didi::keys::del}};
  size_t found = 0;
  for (uint32_t i = 0; i < didi::web::keypad_count; ++i) {
    for (const Marked& m : expected) {
      if (std::string(didi::web::keypad[i].label) != m.label) continue;
      EXPECT_EQ(didi::web::keypad[i].word, uint32_t{m.scan} << 8) << m.label;
      ++found;
    }
  }
  // The loops compare only labels they find, so a key missing from the keypad would go unnoticed
  // without this count.
  EXPECT_EQ(found, std::size(expected));
}

struct BiosCase {
  const char* name;
  std::string key;  // KeyboardEvent.key
  uint32_t modifiers;
  // Scan code in the high byte, character in the low one: ArrowLeft is 0x4B00, with a 0 character,
  // and Enter is 0x000D, with a 0 scan code.
  uint32_t word;
};

class BiosKey : public testing::TestWithParam<BiosCase> {};

TEST_P(BiosKey, IsWhatTheBiosGives) {
  const BiosCase& c = GetParam();
  // The length goes along with the bytes, so a name has to match as a whole: "Ent" and
  // "Enterprise" are both no key, though each shares its start with "Enter".
  EXPECT_EQ(didi::web::bios_key(c.key.data(), static_cast<uint32_t>(c.key.size()), c.modifiers),
            c.word);
}

using didi::web::alt_held;
using didi::web::ctrl_held;
using didi::web::shift_held;

// Several cases guard against a near miss. F10 must not be taken for F1, whose name it begins
// with: 0x4400 against 0x3B00. Ctrl with c gives 3 whether or not Shift makes it a capital. Alt
// and Ctrl held together are how AltGr can arrive, so the character "@" passes unchanged instead
// of counting as an Alt or Ctrl key. A character outside ASCII comes as several UTF-8 bytes and
// gives no key.
INSTANTIATE_TEST_SUITE_P(
    Keys, BiosKey,
    testing::Values(
        BiosCase{"enter", "Enter", 0, 0x000D}, BiosCase{"tab", "Tab", 0, 0x0009},
        BiosCase{"shift_tab", "Tab", shift_held, 0x0F00},
        BiosCase{"backspace", "Backspace", 0, 0x0008}, BiosCase{"left", "ArrowLeft", 0, 0x4B00},
        BiosCase{"delete", "Delete", shift_held, 0x5300}, BiosCase{"f6", "F6", 0, 0x4000},
        BiosCase{"f1", "F1", 0, 0x3B00}, BiosCase{"f10_not_f1", "F10", 0, 0x4400},
        BiosCase{"small_letter", "h", 0, 'h'}, BiosCase{"capital", "H", shift_held, 'H'},
        BiosCase{"digit", "9", 0, '9'}, BiosCase{"point", ".", 0, '.'},
        BiosCase{"space", " ", 0, ' '}, BiosCase{"ctrl_c", "c", ctrl_held, 0x0003},
        BiosCase{"ctrl_shift_c", "C", ctrl_held | shift_held, 0x0003},
        BiosCase{"ctrl_at", "2", ctrl_held, 0x0300}, BiosCase{"ctrl_digit", "5", ctrl_held, no_key},
        BiosCase{"alt_letter", "x", alt_held, 0x2D00}, BiosCase{"alt_1", "1", alt_held, 0x7800},
        BiosCase{"alt_0", "0", alt_held, 0x8100}, BiosCase{"alt_point", ".", alt_held, no_key},
        BiosCase{"altgr_character", "@", alt_held | ctrl_held, '@'},
        BiosCase{"shift_alone", "Shift", shift_held, no_key},
        BiosCase{"escape", "Escape", 0, no_key}, BiosCase{"name_and_more", "Enterprise", 0, no_key},
        BiosCase{"part_of_a_name", "Ent", 0, no_key}, BiosCase{"not_ascii", "\xC3\xA9", 0, no_key},
        BiosCase{"control_character", "\x7F", 0, no_key}),
    cases::Named());

// The letters the keypad types with its digit keys, typed on the PC
// keyboard: in letter mode each stores its letter, in the case the case
// toggle gives, as the digit key for it does; in digit mode nothing.
TEST(PcKeyboard, TypesTheLettersOfTheDigitKeys) {
  const std::string letters = "MNOPQRUVWZ";
  for (char letter : letters) {
    for (char c : {letter, static_cast<char>(letter + 0x20)}) {
      std::string name(1, c);
      SCOPED_TRACE(name);
      uint32_t word = didi::web::bios_key(name.data(), 1, c == letter ? shift_held : 0);
      EXPECT_EQ(typed(word, didi::letters_upper), std::string(1, letter));
      EXPECT_EQ(typed(word, didi::letters_lower), std::string(1, letter + 0x20));
      EXPECT_EQ(typed(word, didi::digits_only), "");
    }
  }
}

}  // namespace
