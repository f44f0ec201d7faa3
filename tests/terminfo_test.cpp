/*
 * Checks how the sequence that clears the screen is read from compiled terminfo entries, given as
 * bytes in memory or found through the environment. entry() builds an entry, clear_of() passes it
 * to the parser, and the tests vary the strings, the number width, the names and the length. The
 * tests of the search write such entries into a temporary folder and set TERM, TERMINFO and HOME
 * before they ask for the sequence.
 */
#include "terminfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "process.h"

namespace {

// A compiled terminfo entry with the given string capabilities.
std::vector<uint8_t> entry(const std::vector<std::string>& strings, bool wide_numbers = false,
                           const std::string& names = "test|a test terminal") {
  std::vector<uint8_t> e;
  auto word = [&](unsigned value) {
    e.push_back(static_cast<uint8_t>(value & 0xFF));
    e.push_back(static_cast<uint8_t>(value >> 8));
  };
  std::string table;
  std::vector<unsigned> offsets;
  for (const auto& s : strings) {
    // An absent string has offset 0xFFFF and takes no room in the table. The others are packed
    // with their NULs: a first string of three bytes fills 0 to 3, so the second starts at 4.
    offsets.push_back(s == "<absent>" ? 0xFFFF : static_cast<unsigned>(table.size()));
    if (s != "<absent>") table += s + '\0';
  }
  const unsigned bools = 3, numbers = 2;
  word(wide_numbers ? 01036 : 0432);
  word(static_cast<unsigned>(names.size() + 1));
  word(bools);
  word(numbers);
  word(static_cast<unsigned>(strings.size()));
  word(static_cast<unsigned>(table.size()));
  e.insert(e.end(), names.begin(), names.end());
  e.push_back(0);
  for (unsigned i = 0; i < bools; ++i) e.push_back(1);
  // The numbers start at an even offset. The default names give 12 + 21 + 3 = 36 bytes and need no
  // filler; "odd" gives 12 + 4 + 3 = 19 and gets one.
  if (e.size() % 2) e.push_back(0);
  // A wide number has 32 bits and is written as two words, so the two numbers take 8 bytes instead
  // of 4 and the string offsets move back.
  for (unsigned i = 0; i < numbers * (wide_numbers ? 2 : 1); ++i) word(80);
  for (unsigned offset : offsets) word(offset);
  e.insert(e.end(), table.begin(), table.end());
  return e;
}

std::string clear_of(const std::vector<uint8_t>& e) {
  char out[64];
  size_t length = didi::terminfo_clear(e.data(), e.size(), out, sizeof out);
  return std::string(out, length);
}

// The clear capability is the sixth string, index 5: these five fill the places before it, and a
// test appends its own.
const std::vector<std::string> before_clear = {"\x1b[Z", "\a", "\r", "\x1b[%i%p1%d;%p2%dr",
                                               "\x1b[3g"};

TEST(Terminfo, ReadsTheClearCapability) {
  auto strings = before_clear;
  strings.push_back("\x1b[H\x1b[2J");
  EXPECT_EQ(clear_of(entry(strings)), "\x1b[H\x1b[2J");
  EXPECT_EQ(clear_of(entry(strings, true)), "\x1b[H\x1b[2J");
  EXPECT_EQ(clear_of(entry(strings, false, "odd")), "\x1b[H\x1b[2J");
}

TEST(Terminfo, DropsPadding) {
  auto strings = before_clear;
  strings.push_back("\x1b[H\x1b[J$<50>");
  EXPECT_EQ(clear_of(entry(strings)), "\x1b[H\x1b[J");
}

// In the second case a sixth offset read past the five would be the table's bytes 02 00, that is
// 2, and would wrongly give "AB".
TEST(Terminfo, MissingOrMalformed) {
  auto strings = before_clear;
  EXPECT_EQ(clear_of(entry(strings)), "") << "too few strings";
  // Read past the five offsets, the table's first bytes would be one.
  EXPECT_EQ(clear_of(entry({"\x02", "AB", "\r", "\a", "\x1b[3g"})), "")
      << "five strings, the table starting with a small number";
  strings.push_back("<absent>");
  EXPECT_EQ(clear_of(entry(strings)), "");
  strings.back() = "\x1b[H\x1b[2J";
  auto good = entry(strings);
  // Each shorter length is tried, from empty to one byte missing, which cuts the clear string's
  // own NUL. A partial sequence is accepted here, but no NUL may get into it.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + cut);
    EXPECT_EQ(clear_of(truncated).find('\0'), std::string::npos);
  }
  good[0] = 0x99;
  EXPECT_EQ(clear_of(good), "") << "bad magic";
}

// TERM names an entry in the database, never a path out of it.
TEST(Terminfo, TermWithASlashIsNoEntry) {
  process::TempDir dir;
  std::filesystem::create_directories(dir.path("a/a"));
  auto strings = before_clear;
  strings.push_back("CLEAR");
  auto e = entry(strings);
  // This is where "a/b" would lead if it were joined to its first letter's folder, so the -1 below
  // comes from the slash and not from a missing file.
  process::write_file(dir.path("a/a/b"), std::string(e.begin(), e.end()));
  process::write_file(dir.path("a/ab"), std::string(e.begin(), e.end()));
  setenv("TERMINFO", dir.path("").c_str(), 1);
  setenv("HOME", dir.path("").c_str(), 1);
  unsetenv("TERMINFO_DIRS");
  char out[64];
  setenv("TERM", "ab", 1);
  EXPECT_EQ(didi::find_clear_sequence(out, sizeof out), 5) << "the entry beside it is found";
  setenv("TERM", "a/b", 1);
  EXPECT_EQ(didi::find_clear_sequence(out, sizeof out), -1);
}

// An entry is read whole into 8 KiB: one of exactly that size is taken, one
// byte more is as none.
TEST(Terminfo, EntryAtTheBuffersSize) {
  process::TempDir dir;
  std::filesystem::create_directories(dir.path("t"));
  auto strings = before_clear;
  strings.push_back("CLEAR");
  setenv("TERMINFO", dir.path("").c_str(), 1);
  setenv("HOME", dir.path("").c_str(), 1);
  unsetenv("TERMINFO_DIRS");
  setenv("TERM", "test", 1);
  for (size_t size : {8192, 8193}) {
    SCOPED_TRACE(size);
    auto e = entry(strings);
    e.resize(size, 0);  // what follows the strings is not read
    process::write_file(dir.path("t/test"), std::string(e.begin(), e.end()));
    char out[64];
    EXPECT_EQ(didi::find_clear_sequence(out, sizeof out), size == 8192 ? 5 : -1);
  }
}

TEST(Terminfo, RealEntryWhenInstalled) {
  FILE* file = std::fopen("/lib/terminfo/x/xterm", "rb");
  if (file == nullptr) file = std::fopen("/usr/share/terminfo/x/xterm", "rb");
  if (file == nullptr) GTEST_SKIP() << "no xterm entry on this machine";
  std::vector<uint8_t> e(8192);
  e.resize(std::fread(e.data(), 1, e.size(), file));
  std::fclose(file);
  EXPECT_EQ(clear_of(e), "\x1b[H\x1b[2J");
}

}  // namespace
