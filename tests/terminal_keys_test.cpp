// Every key as real terminals send it, decoded into what the editor does with
// it. data/terminal_keys.tsv holds the bytes that xterm 379 (its defaults,
// the application keypad, modifyCursorKeys 0, 1 and 3, modifyFunctionKeys 0
// and 3, metaSendsEscape, the VT220 keyboard), rxvt-unicode 9.30 and st 0.9
// sent for 100 keys each, typed with XTEST under Xvfb into a raw-mode reader:
// one row a key (set-up, the key as X11 names it with its modifiers, the bytes
// in hex, none when the terminal sent nothing).
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "get_str.h"
#include "key_decoder.h"
#include "keys.h"
#include "named_cases.h"
#include "scenarios.h"

namespace {

using cases::PrintTo;

struct RecordedKey {
  std::string terminal;
  std::string key;
  std::string bytes;
};

void PrintTo(const RecordedKey& row, std::ostream* os) {
  *os << row.terminal << " " << row.key;
}

std::string from_hex(const std::string& text) {
  std::istringstream words(text);
  std::string bytes;
  for (std::string word; words >> word;) bytes += static_cast<char>(std::stoi(word, nullptr, 16));
  return bytes;
}

// The table's rows, each once (some keys were recorded twice, alike).
std::vector<RecordedKey> recorded_keys() {
  std::ifstream file(DIDI_TERMINAL_KEYS);
  std::vector<RecordedKey> rows;
  std::set<std::string> seen;
  std::string line;
  std::getline(file, line);  // the header
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    RecordedKey row;
    std::string hex;
    std::getline(fields, row.terminal, '\t');
    std::getline(fields, row.key, '\t');
    std::getline(fields, hex);
    row.bytes = from_hex(hex);
    if (seen.insert(row.terminal + "\t" + row.key).second) rows.push_back(row);
  }
  return rows;
}

// What the editor does with a key in letter mode, as the key table of docs/keys.md
// says: finish, case, mode or erase; types a character (a letter, a digit
// key, or the point); is ignored (yet ends a key wait); or there is no key.
std::string action_of(const std::string& codes) {
  if (codes.empty()) return "no key";
  std::string action;
  for (size_t i = 0; i < codes.size(); ++i) {
    uint8_t code = static_cast<uint8_t>(codes[i]);
    std::string one = "ignored";
    if (code == didi::keys::extended && i + 1 < codes.size()) {
      uint8_t scan = static_cast<uint8_t>(codes[++i]);
      if (scan == didi::keys::enter || scan == didi::keys::f6) one = "finish";
      if (scan == didi::keys::shift) one = "case";
      if (scan == didi::keys::alt) one = "mode";
      if (scan == didi::keys::left || scan == didi::keys::del) one = "erase";
    } else if (std::string("ABCDEFGHIJKLSTXY0123456789.").find(static_cast<char>(code)) !=
               std::string::npos) {
      one = std::string("types ") + static_cast<char>(code);
    }
    if (one != "ignored") action += (action.empty() ? "" : ", ") + one;
  }
  return action.empty() ? "ignored" : action;
}

std::string decode(const std::string& bytes) {
  didi::KeyDecoder decoder{};
  std::string codes;
  auto append = [&](didi::KeyCodes keys) {
    codes.append(reinterpret_cast<const char*>(keys.code), keys.count);
  };
  for (uint8_t byte : bytes) append(didi::decode_byte(decoder, byte));
  if (didi::decoder_pending(decoder)) append(didi::decode_timeout(decoder));
  return codes;
}

// The key table of docs/keys.md. A modified key acts as the plain one; Alt with a
// key that has no sequence of its own (Alt+Tab, Alt+Backspace, Alt+Enter:
// ESC and the key) is a key of its own, ignored, as on the PC console.
const std::map<std::string, std::string> key_table = {
    {"Return", "finish"},
    {"KP_Enter", "finish"},
    {"shift+Return", "finish"},
    {"ctrl+Return", "finish"},
    {"shift+KP_Enter", "finish"},
    {"ctrl+KP_Enter", "finish"},
    {"F6", "finish"},
    {"shift+F6", "finish"},
    {"ctrl+F6", "finish"},
    {"alt+F6", "finish"},
    {"Tab", "case"},
    {"ctrl+Tab", "case"},
    {"F2", "mode"},
    {"shift+F2", "mode"},
    {"ctrl+F2", "mode"},
    {"alt+F2", "mode"},
    {"shift+Tab", "mode"},
    {"ISO_Left_Tab", "mode"},
    {"Left", "erase"},
    {"KP_Left", "erase"},
    {"shift+Left", "erase"},
    {"ctrl+Left", "erase"},
    {"alt+Left", "erase"},
    {"ctrl+shift+Left", "erase"},
    {"BackSpace", "erase"},
    {"shift+BackSpace", "erase"},
    {"ctrl+BackSpace", "erase"},
    {"Delete", "erase"},
    {"KP_Delete", "erase"},
    {"shift+Delete", "erase"},
    {"ctrl+Delete", "erase"},
    {"alt+Delete", "erase"},
    {"h", "types H"},
    {"9", "types 9"},
    {"period", "types ."},
    {"KP_0", "types 0"},
    {"KP_1", "types 1"},
    {"KP_2", "types 2"},
    {"KP_3", "types 3"},
    {"KP_4", "types 4"},
    {"KP_5", "types 5"},
    {"KP_6", "types 6"},
    {"KP_7", "types 7"},
    {"KP_8", "types 8"},
    {"KP_9", "types 9"},
    {"KP_Decimal", "types ."},
};

// Where a terminal sends a key as another: rxvt's Shift+F1..F10 are the codes
// of F11..F20, so its Shift+F2 is F12 and its Shift+F6 is F16, and so are
// Ctrl+F2 and Ctrl+F6 on xterm's VT220 keyboard; that keyboard's keypad types
// its digits and point whatever the key's other name.
const std::map<std::string, std::string> terminal_exceptions = {
    {"urxvt shift+F2", "ignored"},         {"urxvt shift+F6", "ignored"},
    {"xterm-vt220 ctrl+F2", "ignored"},    {"xterm-vt220 ctrl+F6", "ignored"},
    {"xterm-vt220 KP_Home", "types 7"},    {"xterm-vt220 KP_Prior", "types 9"},
    {"xterm-vt220 KP_Left", "types 4"},    {"xterm-vt220 KP_Begin", "types 5"},
    {"xterm-vt220 KP_Insert", "types 0"},  {"xterm-vt220 KP_Delete", "types ."},
    {"xterm-vt220 shift+KP_9", "types 9"},
};

// A key the terminal keeps for itself (xterm's Shift+PgUp scrolls, its
// Alt+Enter makes it full-screen, Num Lock) sends nothing: no key at all.
std::string expected_action(const RecordedKey& row) {
  if (row.bytes.empty()) return "no key";
  auto exception = terminal_exceptions.find(row.terminal + " " + row.key);
  if (exception != terminal_exceptions.end()) return exception->second;
  auto listed = key_table.find(row.key);
  return listed != key_table.end() ? listed->second : "ignored";
}

class RecordedTerminalKey : public testing::TestWithParam<RecordedKey> {};

TEST_P(RecordedTerminalKey, DoesWhatTheKeyTableSays) {
  EXPECT_EQ(action_of(decode(GetParam().bytes)), expected_action(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, RecordedTerminalKey, testing::ValuesIn(recorded_keys()),
                         [](const testing::TestParamInfo<RecordedKey>& info) {
                           std::string name = info.param.terminal + "_" + info.param.key;
                           return scenarios::identifier(name.c_str());
                         });

// The letters the keypad types with its digit keys, typed on the terminal:
// in letter mode each is the digit key that stands for it, whatever its
// case; in digit mode it is ignored, as every letter is there.
struct PcLetterCase {
  const char* name;
  char typed;
  uint8_t mode;  // the editor's, as the key comes
  std::string action;
};

class PcLetter : public testing::TestWithParam<PcLetterCase> {};

TEST_P(PcLetter, IsItsDigitKeyInLetterMode) {
  didi::KeyDecoder decoder{};
  decoder.editor_mode = GetParam().mode;
  didi::KeyCodes keys = didi::decode_byte(decoder, static_cast<uint8_t>(GetParam().typed));
  std::string codes(reinterpret_cast<const char*>(keys.code), keys.count);
  EXPECT_EQ(action_of(codes), GetParam().action);
}

std::vector<PcLetterCase> pc_letter_cases() {
  const std::string letters = "MNOPQRUVWZ", digits = "7894561230";
  std::vector<PcLetterCase> rows;
  static std::deque<std::string> names;  // the rows' names, which stay put
  for (size_t i = 0; i < letters.size(); ++i) {
    for (char typed : {letters[i], static_cast<char>(letters[i] + 0x20)}) {
      names.push_back(std::string(1, typed) + "_letters");
      rows.push_back(
          {names.back().c_str(), typed, didi::letters_upper, std::string("types ") + digits[i]});
      names.push_back(std::string(1, typed) + "_digits");
      rows.push_back({names.back().c_str(), typed, didi::digits_only, "ignored"});
    }
  }
  // A letter with a key of its own stays itself in either mode.
  names.push_back("h_letters");
  rows.push_back({names.back().c_str(), 'h', didi::letters_upper, "types H"});
  names.push_back("h_digits");
  rows.push_back({names.back().c_str(), 'h', didi::digits_only, "types H"});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Letters, PcLetter, testing::ValuesIn(pc_letter_cases()), cases::Named());

// A table that cannot be read would leave nothing to test.
TEST(RecordedTerminalKeys, ComeFromTenSetUps) {
  std::set<std::string> terminals;
  for (const RecordedKey& row : recorded_keys()) terminals.insert(row.terminal);
  EXPECT_EQ(terminals.size(), 10u) << DIDI_TERMINAL_KEYS;
}

}  // namespace
