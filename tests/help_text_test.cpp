// Every help text tells the letters on the digit keys as the editor stores
// them: the README, the man page, didi --help, DIDI /? and DIDI.TXT.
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
        HelpCase{"readme", "README.md", "| letter | ", "7 | 8 | 9 | 4 | 5 | 6 | 1 | 2 | 3 | 0 |"},
        HelpCase{"man_page", "man/didi.1", "stand for ", "7 8 9 / 4 5 6 / 1 2 3 / 0"},
        HelpCase{"linux_help", "platform/linux/arguments.cpp", "\"", "0 1 2 3 4 5 6 7 8 9 and"},
        HelpCase{"dos_help", "platform/dos/main.cpp", "0-9 give ", "0123456789 in letter mode"},
        HelpCase{"dos_text", "packaging/dos/DIDI.TXT", "letter      ",
                 "7  8  9  4  5  6  1  2  3  0"}),
    cases::Named());

}  // namespace
