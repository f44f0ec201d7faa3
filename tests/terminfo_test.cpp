#include "terminfo.h"

#include <gtest/gtest.h>

#include <string>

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
  if (e.size() % 2) e.push_back(0);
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

TEST(Terminfo, MissingOrMalformed) {
  auto strings = before_clear;
  EXPECT_EQ(clear_of(entry(strings)), "") << "too few strings";
  strings.push_back("<absent>");
  EXPECT_EQ(clear_of(entry(strings)), "");
  strings.back() = "\x1b[H\x1b[2J";
  auto good = entry(strings);
  for (size_t cut = 0; cut < good.size(); ++cut) {
    auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + cut);
    EXPECT_EQ(clear_of(truncated).find('\0'), std::string::npos);
  }
  good[0] = 0x99;
  EXPECT_EQ(clear_of(good), "") << "bad magic";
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
