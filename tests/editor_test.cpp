/*
 * Feeds scripted key codes to get_str through a fake platform and checks what it stores, what it
 * echoes and how many keys it takes. A table of cases covers calls that return, each run by one
 * parameterized test on a fresh buffer. Two separate tests cover what the table cannot: input that
 * runs out in the middle of a call, and two calls in a row sharing one key script.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fake_platform.h"
#include "get_str.h"
#include "named_cases.h"
#include "scenarios.h"

namespace {

using cases::PrintTo;

using didi::get_str;

using keypad::alt;
using keypad::del;
using keypad::enter;
using keypad::f6;
using keypad::left;
using keypad::shift;

struct EditorCase {
  const char* name;
  std::string keys;
  // Counts characters without the terminating null: size 3 takes "ABC" and needs four bytes.
  int16_t size;
  // The mode at the start of the call: 0 gives capital letters, 1 small letters, and 2 or 7
  // digits. Shift and alt keys in the script can change it on the way.
  uint8_t mode;
  std::string text;  // what str holds afterwards
  std::string echo;  // what was written to standard output
};

// Echo of one erased character: step back, overwrite with a space, step back again.
const std::string bs = "\b \b";

class Editor : public testing::TestWithParam<EditorCase> {};

TEST_P(Editor, StoresAndEchoes) {
  const EditorCase& c = GetParam();
  char str[64];
  // The filler makes a missing or misplaced terminator show up as '#' in the compared text. A
  // case's size must stay below 64 to leave room for the null.
  std::memset(str, '#', sizeof str);
  fake::Run run = fake::run(c.keys, [&] { get_str(str, c.size, c.mode); });
  // A call that returns normally leaves -1 here; ending the process gives its exit status instead.
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(std::string(str), c.text);
  EXPECT_EQ(run.output, c.echo);
  EXPECT_EQ(run.keys_read, c.keys.size()) << "keys left unread or read past the end";
}

// With size 8 and mode 0, "AB", left, left, "C", enter echoes AB, two erasures and C, but stores
// only "C". Scripts for a full buffer or a size of 0 or less have no finishing key, since the call
// must end without reading one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Editor,
    testing::Values(
        EditorCase{"digits stand for letters", "A7B0" + enter, 8, 0, "AMBZ", "AMBZ\r\n"},
        EditorCase{"all ten digit letters", "0123456789", 10, 0, "ZUVWPQRMNO", "ZUVWPQRMNO\r\n"},
        EditorCase{"direct letters", "ABCDEFGHIJKLSTXY", 16, 0, "ABCDEFGHIJKLSTXY",
                   "ABCDEFGHIJKLSTXY\r\n"},
        EditorCase{"lower-case mode", "A7B0" + enter, 8, 1, "ambz", "ambz\r\n"},
        EditorCase{"case toggle back to upper", "A" + shift + "B" + enter, 8, 1, "aB", "aB\r\n"},
        EditorCase{"case toggle to lower", "A" + shift + "B7" + enter, 8, 0, "Abm", "Abm\r\n"},
        EditorCase{"point is a space even in lower case", "A.B" + enter, 8, 1, "a b", "a b\r\n"},
        EditorCase{"keys the keypad never sends as letters", "MNOPQRUVWZ" + enter, 8, 0, "",
                   "\r\n"},
        EditorCase{"lower-case codes are ignored", std::string("abc") + enter, 8, 0, "", "\r\n"},
        EditorCase{"digit mode takes digits and point", "1.5" + enter, 5, 2, "1.5", "1.5\r\n"},
        EditorCase{"digit mode ignores letters and case", "A1" + shift + "B2" + enter, 5, 2, "12",
                   "12\r\n"},
        EditorCase{"other modes act as digit mode", "A9" + enter, 5, 7, "9", "9\r\n"},
        EditorCase{"case toggle ignored in digit mode", shift + alt + "A" + enter, 8, 2, "A",
                   "A\r\n"},
        EditorCase{"mode toggle keeps the case", "A" + shift + alt + "7" + alt + "7" + enter, 8, 0,
                   "A7m", "A7m\r\n"},
        EditorCase{"mode toggle from digit mode", "1" + alt + "1" + enter, 5, 2, "1U", "1U\r\n"},
        EditorCase{"CR, backspace and Esc do nothing", "A\r\b\x1b" + std::string("B") + enter, 8, 0,
                   "AB", "AB\r\n"},
        EditorCase{"full buffer ends without a finishing key", "ABC", 3, 0, "ABC", "ABC\r\n"},
        EditorCase{"eight characters end the name", "HELL9XY0", 8, 0, "HELLOXYZ", "HELLOXYZ\r\n"},
        EditorCase{"erase at the start does nothing", left + del + "A" + enter, 8, 0, "A", "A\r\n"},
        EditorCase{"erase after two leaves one", "AB" + left + enter, 8, 0, "A",
                   "AB" + bs + "\r\n"},
        EditorCase{"delete erases too", "AB" + del + "C" + enter, 8, 0, "AC", "AB" + bs + "C\r\n"},
        EditorCase{"erased character is overwritten", "AB" + left + left + "C" + enter, 8, 0, "C",
                   "AB" + bs + bs + "C\r\n"},
        EditorCase{"F6 finishes", "AB" + f6, 8, 0, "AB", "AB\r\n"},
        EditorCase{"finish at once", enter, 8, 0, "", "\r\n"},
        EditorCase{"unknown extended keys are dropped", std::string("A\0\x3b", 3) + "B" + enter, 8,
                   0, "AB", "AB\r\n"},
        EditorCase{"size 0 reads no key", "", 0, 0, "", "\r\n"},
        EditorCase{"negative size reads no key", "", -3, 0, "", "\r\n"},
        EditorCase{"forty characters", std::string(40, 'A'), 40, 0, std::string(40, 'A'),
                   std::string(40, 'A') + "\r\n"}),
    cases::Named());

TEST(EditorInput, EndOfInputEndsTheProcess) {
  char str[9];
  // The second script is the first half of an extended key, so input ends between its two codes.
  // The length 1 is needed, as the plain literal would give an empty string.
  for (const std::string& keys : {std::string("AB"), std::string("\0", 1)}) {
    fake::Run run = fake::run(keys, [&] { get_str(str, 8, 0); });
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("<input ended>"), std::string::npos);
  }
}

TEST(EditorInput, EachCallStartsAfresh) {
  char first[9], second[9];
  // The first call ends in small letters and digit mode. Had either carried over, the second could
  // not give "AM".
  fake::Run run = fake::run("A" + shift + alt + enter + "A7" + enter, [&] {
    get_str(first, 8, 0);
    get_str(second, 8, 0);
  });
  EXPECT_EQ(run.status, -1);
  EXPECT_STREQ(first, "A");
  EXPECT_STREQ(second, "AM");
}

}  // namespace
