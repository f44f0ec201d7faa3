// Every help text tells the letters on the digit keys as the editor stores
// them, and names every key the PC key map gives the editor, and how to leave
// without saving: the docs, the man page, didi --help, DIDI /?, DIDI.TXT
// and the web page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_platform.h"
#include "get_str.h"
#include "named_cases.h"

namespace {

using cases::PrintTo;

struct HelpCase {
  const char* name;
  const char* file;       // from the source tree
  std::string before;     // the text as it stands, before the letters
  std::string template_;  // the letters' part, each digit standing for its letter
};

// The letter the editor stores for a digit key in letter mode, upper case.
char letter_of(char digit) {
  char str[2] = {};
  fake::run(std::string(1, digit), [&] { didi::get_str(str, 1, didi::letters_upper); });
  return str[0];
}

std::string with_letters(const std::string& template_) {
  std::string text;
  for (char c : template_) text += c >= '0' && c <= '9' ? letter_of(c) : c;
  return text;
}

std::string source(const char* file) {
  std::ifstream in(std::string(DIDI_SOURCE_DIR) + "/" + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class HelpText : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpText, TellsTheLettersOnTheDigitKeys) {
  const HelpCase& c = GetParam();
  std::string text = source(c.file);
  ASSERT_FALSE(text.empty()) << c.file << " cannot be read";
  std::string expected = c.before + with_letters(c.template_);
  EXPECT_NE(text.find(expected), std::string::npos) << c.file << " does not say " << expected;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HelpText,
    testing::Values(
        HelpCase{"readme", "docs/keys.md", "| letter | ",
                 "7 | 8 | 9 | 4 | 5 | 6 | 1 | 2 | 3 | 0 |"},
        HelpCase{"man_page", "man/didi.1", "stand for ", "7 8 9 / 4 5 6 / 1 2 3 / 0"},
        HelpCase{"linux_help", "platform/linux/arguments.cpp", "\"", "0 1 2 3 4 5 6 7 8 9 and"},
        HelpCase{"dos_help", "platform/dos/main.cpp", "0-9 give ", "0123456789 in letter mode"},
        HelpCase{"dos_text", "packaging/dos/DIDI.TXT", "letter      ",
                 "7  8  9  4  5  6  1  2  3  0"},
        HelpCase{"readme_web", "docs/page.md", "keys' letters: ", "1 2 3 4 5 6 7 8 9 0"}),
    cases::Named());

// The PC keys that reach the editor as the keypad's extended keys (Enter and
// F6 finish, Tab and Shift+Tab toggle, Left, Backspace and Delete erase), as
// every help text names them.
const char* const pc_keys[] = {"Enter", "F6", "Tab", "Shift+Tab", "Left", "Backspace", "Del"};

struct KeyListCase {
  const char* name;
  const char* file;
  std::string from, to;  // the key list lies between them
  std::string leaving;   // how it says to leave without saving
};

class KeyList : public testing::TestWithParam<KeyListCase> {};

TEST_P(KeyList, NamesEveryKeyAndHowToLeave) {
  const KeyListCase& c = GetParam();
  std::string text = source(c.file);
  size_t from = text.find(c.from);
  ASSERT_NE(from, std::string::npos) << c.file << " has no " << c.from;
  size_t to = text.find(c.to, from);
  ASSERT_NE(to, std::string::npos) << c.file << " has no " << c.to;
  std::string list = text.substr(from, to - from);
  for (const char* key : pc_keys) {
    EXPECT_NE(list.find(key), std::string::npos) << c.file << " does not name " << key;
  }
  EXPECT_NE(list.find(c.leaving), std::string::npos) << c.file << " does not say " << c.leaving;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, KeyList,
    testing::Values(KeyListCase{"readme_terminal", "docs/keys.md", "## Terminal key map",
                                "## Scripts and exit statuses", "To leave without saving"},
                    KeyListCase{"readme_dos", "docs/dos.md", "## Keys on DOS", "## Output",
                                "To leave without saving"},
                    KeyListCase{"man_page", "man/didi.1", ".SH DESCRIPTION", ".SH OPTIONS",
                                "To leave without saving"},
                    KeyListCase{"linux_help", "platform/linux/arguments.cpp",
                                "Usage:", "Exit status", "To leave without saving"},
                    KeyListCase{"dos_help", "platform/dos/main.cpp", "Usage:", "Errorlevel",
                                "leave unsaved"},
                    KeyListCase{"dos_text", "packaging/dos/DIDI.TXT", "On a PC keyboard",
                                "For example", "To leave without saving"},
                    KeyListCase{"web_page", "platform/web/page/didi.html", "class=\"hint\"", "</p>",
                                "To leave without saving"},
                    KeyListCase{"readme_web", "docs/page.md", "## Keys in the page", "## Browsers",
                                "To leave without saving"}),
    cases::Named());

// Keys piped one entry a line end the run with the message that key input
// ended; where the man page tells the key format, it names that message, as
// the program writes it, and why.
TEST(PipedKeys, TheManPageNamesTheMessageOfAnEntryLeftOpen) {
  const std::string message = "key input ended before the entry was finished";
  EXPECT_NE(source("platform/linux/console.cpp").find("\"" + message + "\""), std::string::npos);
  std::string page = source("man/didi.1");
  size_t from = page.find("When standard input is not a terminal");
  ASSERT_NE(from, std::string::npos);
  std::string format = page.substr(from, page.find(".SH", from) - from);
  EXPECT_NE(format.find("\"" + message + "\""), std::string::npos) << format;
  EXPECT_NE(format.find("not Enter"), std::string::npos) << format;
}

}  // namespace
