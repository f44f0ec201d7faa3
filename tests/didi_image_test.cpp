// didi-image as a user runs it.
#include <gtest/gtest.h>

#include "layout.h"
#include "process.h"

namespace {

process::Result tool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {DIDI_IMAGE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return process::run(argv, "");
}

class DidiImage : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(tool({"new", image_, "--size", "0x40000"}).status, 0); }
  process::TempDir dir_;
  std::string image_ = dir_.path("test.img");
};

TEST_F(DidiImage, NewMakesZerosAndKeepsExistingFiles) {
  EXPECT_EQ(process::read_file(image_), std::string(0x40000, '\0'));
  process::Result again = tool({"new", image_});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(tool({"new", image_, "--force", "--size", "100"}).status, 0);
  EXPECT_EQ(process::read_file(image_).size(), 100u);
}

TEST_F(DidiImage, AddLaysTheLayoutDidiReads) {
  ASSERT_EQ(tool({"add", image_, "HELLO", "200", "--at", "0x1C60:0x50"}).status, 0);
  image::Bytes want(0x40000, 0);
  image::lay_memory_file(want, {0x1C650, 200, "HELLO"});
  EXPECT_TRUE(process::read_file(image_) == std::string(want.begin(), want.end()));
  process::Result list = tool({"list", image_});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("\"HELLO\"      200  0x1C64D  7264   98    \"\""), std::string::npos)
      << list.out;
}

TEST_F(DidiImage, AddPlacesFilesOneAfterAnother) {
  ASSERT_EQ(tool({"add", image_, "A", "100"}).status, 0);
  ASSERT_EQ(tool({"add", image_, "B", "100"}).status, 0);
  auto files = image::find_memory_files(image::read_image(image_));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name_at, image::window_start);
  EXPECT_EQ(files[1].block_start(), files[0].block_end());
}

struct Refusal {
  const char* what;
  std::vector<std::string> args;  // after "add IMAGE"
  const char* message;
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.what;
}

class AddRefuses : public DidiImage, public testing::WithParamInterface<Refusal> {};

TEST_P(AddRefuses, LeavesTheImageAlone) {
  ASSERT_EQ(tool({"add", image_, "OLD", "1000", "--at", "0x1D000"}).status, 0);
  std::string before = process::read_file(image_);
  std::vector<std::string> args = {"add", image_};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  process::Result run = tool(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(process::read_file(image_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddRefuses,
    testing::Values(Refusal{"empty_name", {"", "100"}, "1 to 8 bytes"},
                    Refusal{"long_name", {"NINECHARS", "100"}, "1 to 8 bytes"},
                    Refusal{"small_size", {"A", "99"}, "100 to 65535"},
                    Refusal{"large_size", {"A", "65536"}, "100 to 65535"},
                    Refusal{"bad_size", {"A", "12x"}, "100 to 65535"},
                    Refusal{"below_window", {"A", "100", "--at", "0x1C1FF"}, "scan window"},
                    Refusal{"above_window", {"A", "100", "--at", "0x23C00"}, "scan window"},
                    Refusal{"overlap", {"A", "100", "--at", "0x1D100"}, "overlap"},
                    Refusal{"overlap_from_below", {"A", "100", "--at", "0x1CFA0"}, "overlap"},
                    Refusal{"bad_address", {"A", "100", "--at", "0x1C2G"}, "bad address"},
                    Refusal{"missing_words", {"A"}, "usage"},
                    Refusal{"unknown_option", {"A", "100", "--where", "1"}, "unknown option"}),
    [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.what); });

TEST_F(DidiImage, BlockPastTheImageIsRefused) {
  ASSERT_EQ(tool({"new", image_, "--force", "--size", "0x1C300"}).status, 0);
  process::Result run = tool({"add", image_, "A", "1000"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("does not fit"), std::string::npos) << run.err;
}

TEST_F(DidiImage, WarnsAboutNamesDidiCannotReach) {
  process::Result odd = tool({"add", image_, "A_B", "100"});
  EXPECT_EQ(odd.status, 0);
  EXPECT_NE(odd.err.find("cannot be typed"), std::string::npos);
  ASSERT_EQ(tool({"add", image_, "ABC", "100"}).status, 0);
  process::Result shadowed = tool({"add", image_, "AB", "100", "--at", "0x1D000"});
  EXPECT_EQ(shadowed.status, 0);
  EXPECT_NE(shadowed.err.find("didi meets \"AB\" first"), std::string::npos) << shadowed.err;
  process::Result list = tool({"list", image_});
  EXPECT_NE(list.out.find("didi meets the name earlier"), std::string::npos) << list.out;
}

TEST_F(DidiImage, ShowPrintsTheDataArea) {
  ASSERT_EQ(tool({"add", image_, "HELLO", "100", "--at", "0x1C650"}).status, 0);
  std::string bytes = process::read_file(image_);
  bytes.replace(0x1C650 + 18, 4, std::string("Hi\x01\0", 4));
  process::write_file(image_, bytes);
  process::Result show = tool({"show", image_, "HELLO"});
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(show.out, "Hi\\x01\n");
  process::Result hex = tool({"show", image_, "HELLO", "--hex"});
  EXPECT_EQ(hex.out.substr(0, 24), "0x1C662  48 69 01 00 00 ");
  EXPECT_EQ(std::count(hex.out.begin(), hex.out.end(), '\n'), 5);  // 76 bytes
  EXPECT_EQ(tool({"show", image_, "NOPE"}).status, 1);
}

TEST(DidiImageUsage, HelpAndErrors) {
  for (auto args : std::vector<std::vector<std::string>>{{"--help"}, {"add", "--help"}}) {
    process::Result help = tool(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: didi-image"), std::string::npos);
  }
  EXPECT_EQ(tool({}).status, 2);
  EXPECT_EQ(tool({"frob"}).status, 2);
  EXPECT_EQ(tool({"list", "/nonexistent.img"}).status, 2);
}

}  // namespace
