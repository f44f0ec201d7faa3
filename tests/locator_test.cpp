/*
 * Plants names and whole memory files in a fake machine's memory and checks that the locator
 * returns the right status, segment and offset. Most checks are rows of one table: each row's
 * memory is built, handed to the fake platform, and then searched by open_file, whose warning text
 * is captured as well. The remaining tests call search_string and peek_byte directly, or damage
 * one byte of a good file at a time. The fake's memory is shared state, so each test sets it
 * before it calls the locator.
 */
#include <gtest/gtest.h>

#include "didi.h"
#include "fake_platform.h"
#include "hello_file.h"
#include "layout.h"
#include "named_cases.h"
#include "scenarios.h"

namespace {

using cases::PrintTo;
using didi::format::data_offset;

// Leaves room above the scan, whose last byte is 0x23BFF, for the biggest block planted: 0x1C913 +
// 65535 is 0x2C912, well below 0x40000.
constexpr uint32_t memory_size = 0x40000;

struct Planted {
  uint32_t at;  // linear address of the name
  std::string name;
  // With a size, lay_memory_file writes the file around the name; without one the bytes match a
  // search but cannot pass the file checks.
  uint32_t size;  // 0: just the name's bytes, not a memory file
};

struct LocatorCase {
  const char* name;
  std::vector<Planted> planted;
  std::string looked_for;
  uint16_t size;
  // 0 when the file is found, 1 when the name does not occur in the scan, 2 when its first
  // occurrence fails the checks.
  int16_t result;
  // For result 0 this is the data's address, data_offset past the name; for 2 it is the name's own
  // address; for 1 both are 0.
  uint16_t seg, ofs;  // the address handed back
  bool warns;         // "Address modif may fail."
};

// Starts from zeros and lays the entries down in order, so a later one overwrites an earlier one
// where they overlap.
std::vector<uint8_t> memory_with(const std::vector<Planted>& planted) {
  image::Bytes bytes(memory_size, 0);
  for (const Planted& p : planted) {
    if (p.size != 0) {
      image::lay_memory_file(bytes, {p.at, p.size, p.name});
    } else {
      // Nothing here checks bounds: the address plus the name's length must stay within
      // memory_size.
      std::copy(p.name.begin(), p.name.end(), bytes.begin() + p.at);
    }
  }
  return bytes;
}

class Locator : public testing::TestWithParam<LocatorCase> {};

TEST_P(Locator, FindsAndVerifies) {
  const LocatorCase& c = GetParam();
  fake::set_memory(memory_with(c.planted));
  // Values that no case expects, so a row passes only if open_file writes both outputs, even when
  // it finds nothing and must give 0:0.
  uint16_t seg = 0xDEAD, ofs = 0xBEEF;
  // No row expects -1, so a callback that did not run would show up as a failure.
  int16_t result = -1;
  fake::Run run =
      fake::run("", [&] { result = didi::open_file(c.looked_for.c_str(), c.size, &seg, &ofs); });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(seg, c.seg);
  EXPECT_EQ(ofs, c.ofs);
  EXPECT_EQ(run.output, c.warns ? "Address modif may fail.\r\n" : "");
}

const Planted hello{hello_image::file.name_at, hello_image::file.name, hello_image::file.size};

// The expected pairs follow from the header's 3 bytes before the name, which must be reachable in
// the same segment. A match at offsets 0 to 2 is therefore given one segment lower and 16 higher:
// 0x1C600 is 0x1C5F:0x10, and with data_offset (18) that makes 7263:34. Offset 3 stays as it is. A
// large block whose offset plus size passes 0xFFFF gets a higher segment and the warning: 0x1C911
// is 0x1C60:0x311, and 785 + 65000 is too much, so it becomes 0x1C90:0x11. At 535 + 65000 = 65535
// it still fits and nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locator,
    testing::Values(
        LocatorCase{"inside a window", {hello}, "HELLO", 200, 0, 7264, 98, false},
        LocatorCase{"at the start of a window",
                    {{0x1C600, "HELLO", 200}},
                    "HELLO",
                    200,
                    0,
                    7263,
                    34,
                    false},
        LocatorCase{"at offset 1 of the first window",
                    {{0x1C201, "HELLO", 100}},
                    "HELLO",
                    100,
                    0,
                    7199,
                    35,
                    false},
        LocatorCase{"at offset 3, not adjusted",
                    {{0x1C603, "HELLO", 100}},
                    "HELLO",
                    100,
                    0,
                    0x1C60,
                    21,
                    false},
        LocatorCase{"last byte of the scan",
                    {{0x23BFF, "X", 100}},
                    "X",
                    100,
                    0,
                    0x23A0,
                    0x1FF + data_offset,
                    false},
        LocatorCase{"just past the scan", {{0x23C00, "X", 100}}, "X", 100, 1, 0, 0, false},
        LocatorCase{"just before the scan", {{0x1C1FF, "X", 100}}, "X", 100, 1, 0, 0, false},
        LocatorCase{"name runs past the scan",
                    {{0x23BFE, "XYZ", 100}},
                    "XYZ",
                    100,
                    0,
                    0x23A0,
                    0x1FE + data_offset,
                    false},
        LocatorCase{"nothing there", {}, "HELLO", 200, 1, 0, 0, false},
        LocatorCase{"empty name", {hello}, "", 200, 1, 0, 0, false},
        LocatorCase{"case differs", {hello}, "hello", 200, 1, 0, 0, false},
        LocatorCase{"wrong size", {hello}, "HELLO", 201, 2, 0x1C60, 0x50, false},
        LocatorCase{"an earlier non-file occurrence wins",
                    {{0x1C400, "HELLO", 0}, {0x1D000, "HELLO", 200}},
                    "HELLO",
                    200,
                    2,
                    0x1C20,
                    0x200,
                    false},
        LocatorCase{"a later occurrence is not reached",
                    {hello, {0x1D000, "HELLO", 300}},
                    "HELLO",
                    300,
                    2,
                    0x1C60,
                    0x50,
                    false},
        LocatorCase{"prefix of a longer name", {hello}, "HELL", 200, 0, 7264, 98, false},
        LocatorCase{"longer than the stored name", {hello}, "HELLOS", 200, 1, 0, 0, false},
        LocatorCase{"partial match then the real one",
                    {{0x1C650, "HELX", 0}, {0x1C700, "HELLO", 100}},
                    "HELLO",
                    100,
                    0,
                    0x1C60,
                    0x100 + data_offset,
                    false},
        // Only the byte before the last tells this one from the name.
        LocatorCase{"differs before its last byte",
                    {{0x1C650, "HELXO", 200}},
                    "HELLO",
                    200,
                    1,
                    0,
                    0,
                    false},
        // Five first bytes send the rest of the window to the dense search.
        LocatorCase{"after many first bytes in its window",
                    {{0x1C610, "HAHAHAHAHA", 0}, hello},
                    "HELLO",
                    200,
                    0,
                    7264,
                    98,
                    false},
        LocatorCase{"large block keeps its header reachable",
                    {{0x1C911, "BIG", 65000}},
                    "BIG",
                    65000,
                    0,
                    0x1C90,
                    0x11 + data_offset,
                    true},
        LocatorCase{"large block at a paragraph",
                    {{0x1C910, "BIG", 65000}},
                    "BIG",
                    65000,
                    0,
                    0x1C90,
                    0x10 + data_offset,
                    true},
        LocatorCase{"largest block, aligned",
                    {{0x1C913, "BIG", 65535}},
                    "BIG",
                    65535,
                    0,
                    0x1C91,
                    3 + data_offset,
                    true},
        LocatorCase{"large block ending at its segment's last offset",
                    {{0x1C200 + 0xFFFF - 65000, "BIG", 65000}},
                    "BIG",
                    65000,
                    0,
                    0x1C20,
                    0xFFFF - 65000 + data_offset,
                    false},
        LocatorCase{"large block low in its window needs no change",
                    {{0x1C610, "BIG", 65000}},
                    "BIG",
                    65000,
                    0,
                    0x1C60,
                    0x10 + data_offset,
                    false}),
    cases::Named());

// Each of the six bytes around the name is checked.
TEST(LocatorChecks, EveryHeaderAndTrailerByteCounts) {
  // Offsets from the name: three header bytes before it and three trailer bytes at 194 to 196.
  // From -3 to 196 is exactly 200 bytes, the file's size.
  const int32_t positions[] = {-3, -2, -1, 200 - 6, 200 - 5, 200 - 4};
  for (int32_t position : positions) {
    auto bytes = memory_with({hello});
    // Flipping one bit always changes the byte, whatever its value. The memory is built afresh in
    // each round, so only one byte is wrong at a time.
    bytes[hello.at + position] ^= 0x80;
    fake::set_memory(bytes);
    uint16_t seg, ofs;
    // 2 and not 1, because the name itself is untouched and still matches.
    EXPECT_EQ(didi::open_file("HELLO", 200, &seg, &ofs), 2) << "byte at name + " << position;
  }
}

TEST(LocatorScan, StartsWhereAsked) {
  // Offset 0x11 starts the search at 0x1C211, one byte past the first "AB", so only the second can
  // be found. search_string gives the address of the match itself, without data_offset.
  fake::set_memory(memory_with({{0x1C210, "AB", 0}, {0x1C610, "AB", 0}}));
  uint16_t seg, ofs;
  ASSERT_EQ(didi::search_string("AB", 0x1C20, 0x11, &seg, &ofs), 0);
  EXPECT_EQ(seg, 0x1C60);
  EXPECT_EQ(ofs, 0x10);
}

// Memory that ends inside the scan reads as 0xFF beyond its end.
TEST(LocatorScan, ShortMemory) {
  // The last real byte, at 0x1C2FF, is 0, so two 0xFF bytes can first match at 0x1C300, the first
  // address past the end.
  fake::set_memory(std::vector<uint8_t>(0x1C300, 0));
  uint16_t seg, ofs;
  EXPECT_EQ(didi::search_string("\xff\xff", 0x1C20, 0, &seg, &ofs), 0);
  // Compared as a linear address, since several segment and offset pairs name the same byte.
  EXPECT_EQ(uint32_t{seg} * 16 + ofs, 0x1C300u);
}

// The view holds what the locator can reach: from the first window's
// segment less one to the last window's segment moved on by its offsets,
// each with offsets that wrap inside it.
TEST(MemoryWindow, PairsNameLinearAddresses) {
  std::vector<uint8_t> bytes(0x30000);
  // Neighbouring bytes differ by 7 and bytes 256 apart by 1, so a read that is off by a little, or
  // by one page, gives another value.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  fake::set_memory(bytes);
  // This pair and the next name the same byte: 0x1C600 + 0 and 0x1C5F0 + 0x10.
  EXPECT_EQ(didi::peek_byte(0x1C60, 0x0000), bytes[0x1C600]);
  EXPECT_EQ(didi::peek_byte(0x1C5F, 0x0010), bytes[0x1C600]);
  EXPECT_EQ(didi::peek_byte(0x1C1F, 0x0000), bytes[0x1C1F0]);
  EXPECT_EQ(didi::peek_byte(0x1C20, 0xFFFF), bytes[0x2C1FF]);
  // 0x20000 + 0xFFFF is 0x2FFFF, the last byte there is; one segment higher reaches 0x3000F, past
  // the end, and reads as 0xFF.
  EXPECT_EQ(didi::peek_byte(0x2000, 0xFFFF), bytes[0x2FFFF]);
  EXPECT_EQ(didi::peek_byte(0x2001, 0xFFFF), 0xFF);
  // 0x23DF is the last window's segment, 0x23A0, moved on by 0x3F; its top offset is 0x33DEF, also
  // past the end.
  EXPECT_EQ(didi::peek_byte(0x23DF, 0xFFFF), 0xFF);
}

}  // namespace
