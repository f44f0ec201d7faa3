/*
 * Checks the low sixteen bits of what didi::atoi makes of a text, one table row per test, and
 * prints the text when a row fails.
 */
#include <gtest/gtest.h>

#include "zudovor.h"

namespace {

struct SizeCase {
  const char* text;
  uint16_t file_size;  // the value as the program takes it
};

class SizeConversion : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeConversion, LowSixteenBits) {
  EXPECT_EQ(static_cast<uint16_t>(didi::atoi(GetParam().text)), GetParam().file_size)
      << GetParam().text;
}

// Larger values wrap at 65536: "99999" gives 99999 - 65536 = 34463, and "-1" gives 65535. A
// fraction is dropped, so "1.5" counts as 1.
INSTANTIATE_TEST_SUITE_P(Cases, SizeConversion,
                         testing::Values(SizeCase{"", 0}, SizeCase{"99", 99}, SizeCase{"100", 100},
                                         SizeCase{"1.5", 1}, SizeCase{"120.5", 120},
                                         SizeCase{"99999", 34463}, SizeCase{"65535", 65535},
                                         SizeCase{"65536", 0}, SizeCase{"65635", 99},
                                         SizeCase{".5", 0}, SizeCase{"007", 7},
                                         SizeCase{" \t12", 12}, SizeCase{"+12", 12},
                                         SizeCase{"-1", 65535}, SizeCase{"99999999999", 59391}));

}  // namespace
