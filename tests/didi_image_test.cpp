// didi-image as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

#include "hello_file.h"
#include "layout.h"
#include "named_cases.h"
#include "process.h"
#include "small_tmpfs.h"
#include "tool_check.h"

namespace {

using cases::PrintTo;

// Runs didi-image on args and nothing on standard input. The arguments stay separate strings and
// no shell reads them, so an empty name, a tab or an escape byte needs no quoting here. Tests that
// need a redirection, a umask or a limit go through /bin/sh instead.
process::Result tool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {DIDI_IMAGE_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return process::run(argv, "");
}

// The file as image::Bytes, the form find_memory_files takes, so that a test can look for memory
// files with the library directly and not through the text that list prints.
image::Bytes bytes_of(const std::string& path) {
  std::string text = process::read_file(path);
  return image::Bytes(text.begin(), text.end());
}

// Each test gets a folder and a fresh image of 0x40000 zero bytes, which reaches well past the
// scan window 0x1C200..0x23BFF. dir_ must stay declared before image_: members are initialized in
// that order, and image_ takes its path from dir_.
class DidiImage : public testing::Test {
 protected:
  // A fatal failure here keeps the test's body from running, so no test goes on without its image.
  // Since the file now exists, a test that makes it again has to give --force.
  void SetUp() override { ASSERT_EQ(tool({"new", image_, "--size", "0x40000"}).status, 0); }
  process::TempDir dir_;
  std::string image_ = dir_.path("test.img");
};

// Without --force an existing file is refused with status 2 and a message that names the option.
// With it the file is replaced and not just written over from the start: after 0x40000 bytes it is
// 0x1C261 long, which is also the least size new takes.
TEST_F(DidiImage, NewMakesZerosAndKeepsExistingFiles) {
  EXPECT_EQ(process::read_file(image_), std::string(0x40000, '\0'));
  process::Result again = tool({"new", image_});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(tool({"new", image_, "--force", "--size", "0x1C261"}).status, 0);
  EXPECT_EQ(process::read_file(image_).size(), 0x1C261u);
}

// The help promises 1 MiB without --size.
TEST_F(DidiImage, NewMakesOneMebibyteByDefault) {
  // A path of its own: image_ exists since SetUp, and new would refuse it without --force.
  std::string fresh = dir_.path("fresh.img");
  ASSERT_EQ(tool({"new", fresh}).status, 0);
  EXPECT_EQ(process::read_file(fresh), std::string(1048576, '\0'));
}

// The address 0x1C60:0x50 is linear 0x1C600 + 0x50 = 0x1C650, where the name goes. The block
// starts 3 bytes before it, at 0x1C64D. The data starts 18 bytes after it, at 0x1C662, which list
// shows as 7264:98, that is 0x1C600 + 0x62.
TEST_F(DidiImage, AddLaysTheLayoutDidiReads) {
  ASSERT_EQ(tool({"add", image_, "HELLO", "200", "--at", "0x1C60:0x50"}).status, 0);
  image::Bytes want(0x40000, 0);
  // The expected image comes from the library's own layout of the shared HELLO file, so name, size
  // and place in hello_image::file have to agree with the add above.
  image::lay_memory_file(want, hello_image::file);
  // Compared inside EXPECT_TRUE, so that a failure prints false and not two images of 0x40000
  // bytes.
  EXPECT_TRUE(process::read_file(image_) == std::string(want.begin(), want.end()));
  process::Result list = tool({"list", image_});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("\"HELLO\"      200  0x1C64D  7264   98    \"\""), std::string::npos)
      << list.out;
  // The address's column says it is decimal, as didi shows it.
  EXPECT_EQ(list.out.substr(0, list.out.find('\n')),
            "NAME        SIZE  BLOCK    SEGM   OFS   TEXT  (SEGM and OFS in decimal, as didi "
            "shows them)");
}

// A size new cannot take is named, with the forms and the range it takes;
// one too small for the least memory file at the scan window's start says
// the least. The image as it was stays.
TEST_F(DidiImage, NewSaysWhichSizesItTakes) {
  // A unit suffix, a number past 32 bits (0x1000000000 is 2 to the 36th) and a negative one. All
  // get the same message, with the size quoted as it was typed.
  for (const char* size : {"1M", "0x1000000000", "-1"}) {
    // With --force the existing image is no ground for refusal, so the error can only be about the
    // size.
    process::Result r = tool({"new", image_, "--force", "--size", size});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("didi-image: bad size '") + size +
                         "': give the bytes in decimal or 0x hex, 0 to 4294967295\n");
  }
  // The last of these is one byte short. The first name can start at 0x1C200, its block 3 bytes
  // earlier at 0x1C1FD, and the least block is 100 bytes: 0x1C1FD + 100 = 0x1C261, or 115297.
  for (const char* size : {"0", "100", "0x1C260"}) {
    process::Result r = tool({"new", image_, "--force", "--size", size});
    EXPECT_EQ(r.status, 2);
    // Base 0 lets stoul read decimal and 0x hex alike, as the message gives the size in decimal:
    // 0x1C260 becomes 115296.
    EXPECT_EQ(r.err, "didi-image: an image of " + std::to_string(std::stoul(size, nullptr, 0)) +
                         " bytes cannot hold a memory file: it takes at least 0x1C261 (115297) "
                         "bytes\n");
    // Still the zeros from SetUp. As nothing rewrites the image between the runs, this also covers
    // the sizes of the first loop.
    EXPECT_EQ(process::read_file(image_), std::string(0x40000, '\0'));
  }
}

// An image without memory files says so, and where they are looked for.
TEST_F(DidiImage, ListOfAnEmptyImage) {
  process::Result r = tool({"list", image_});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "no memory files: none has its name in the scan window 0x1C200..0x23BFF\n");
}

// Without --at the first name goes to the start of the scan window and each later block directly
// after the last one. A's block is 0x1C1FD..0x1C260, so block_end(), which is one past the last
// byte, is 0x1C261, and B's block starts there with its name at 0x1C264.
TEST_F(DidiImage, AddPlacesFilesOneAfterAnother) {
  ASSERT_EQ(tool({"add", image_, "A", "100"}).status, 0);
  ASSERT_EQ(tool({"add", image_, "B", "100"}).status, 0);
  auto files = image::find_memory_files(bytes_of(image_));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name_at, image::scan_start);
  EXPECT_EQ(files[1].block_start(), files[0].block_end());
}

// An add that must fail. The message is looked for anywhere in standard error, so a case may give
// just the words that tell its refusal from the others.
struct Refusal {
  const char* name;
  std::vector<std::string> args;  // after "add IMAGE"
  const char* message;
};

// WithParamInterface and not TestWithParam, because DidiImage already brings testing::Test and a
// second one would make the base ambiguous.
class AddRefuses : public DidiImage, public testing::WithParamInterface<Refusal> {};

// The image already holds OLD, which the overlap cases run into: with its name at 0x1D000 and 1000
// bytes, its block is 0x1CFFD..0x1D3E4. A refusal must leave every byte as it was, OLD included.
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

// The limits are tried one step outside: 99 and 65536 bytes, a name of nine, addresses 0x1C1FF and
// 0x23C00. In overlap_from_below the block 0x1CF9D..0x1D000 shares just its last 4 bytes with OLD.
// The address 0x0C20:0x10000 would add up to 0x1C200, inside the window, but its offset is more
// than 16 bits hold, so it is refused as an address and not for its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddRefuses,
    testing::Values(
        Refusal{"empty_name", {"", "100"}, "1 to 8 bytes"},
        Refusal{"long_name", {"NINECHARS", "100"}, "1 to 8 bytes"},
        Refusal{"small_size", {"A", "99"}, "100 to 65535"},
        Refusal{"large_size", {"A", "65536"}, "100 to 65535"},
        Refusal{"bad_size", {"A", "12x"}, "100 to 65535"},
        Refusal{"below_window", {"A", "100", "--at", "0x1C1FF"}, "scan window"},
        Refusal{"far_below_window",
                {"A", "100", "--at", "0x100"},
                "didi-image: the name must start in the scan window 0x1C200..0x23BFF, not at "
                "0x00100\n"},
        Refusal{"above_window", {"A", "100", "--at", "0x23C00"}, "scan window"},
        Refusal{"overlap", {"A", "100", "--at", "0x1D100"}, "overlap"},
        Refusal{"overlap_from_below", {"A", "100", "--at", "0x1CFA0"}, "overlap"},
        Refusal{"bad_address",
                {"A", "100", "--at", "0x1C2G"},
                "bad address '0x1C2G': give a linear address in decimal or 0x hex, or SEG:OFS"},
        Refusal{"segment_and_offset",
                {"A", "100", "--at", "1C00:300"},
                "didi-image: bad address '1C00:300': give a linear address in decimal or 0x hex, "
                "or SEG:OFS, each part in decimal or 0x hex\n"},
        Refusal{"offset_past_its_segment", {"A", "100", "--at", "0x0C20:0x10000"}, "bad address"},
        Refusal{"missing_words", {"A"}, "missing operand\nUsage: didi-image add"},
        Refusal{"unknown_option", {"A", "100", "--where", "1"}, "unrecognized option '--where'"},
        Refusal{
            "option_of_another_command", {"A", "100", "--hex"}, "'--hex' does not go with add"}),
    cases::Named());

// The window's start is free, but the block would run from 0x1C1FD for 1000 bytes to 0x1C5E4, and
// the image ends at 0x1C2FF. The place of the name and the end of the block are separate
// conditions.
TEST_F(DidiImage, BlockPastTheImageIsRefused) {
  ASSERT_EQ(tool({"new", image_, "--force", "--size", "0x1C300"}).status, 0);
  process::Result run = tool({"add", image_, "A", "1000"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("does not fit"), std::string::npos) << run.err;
  // A block that ends with the image fits.
  ASSERT_EQ(tool({"new", image_, "--force", "--size", "0x1C261"}).status, 0);
  // The block's last byte, 0x1C260, is the last of the image, so an end equal to the image's size
  // has to be accepted.
  EXPECT_EQ(tool({"add", image_, "A", "100"}).status, 0);
}

// A warning and not a refusal: the status stays 0 and the file is laid.
TEST_F(DidiImage, WarnsAboutNamesThatCannotBeTyped) {
  process::Result odd = tool({"add", image_, "A_B", "100"});
  EXPECT_EQ(odd.status, 0);
  EXPECT_NE(odd.err.find("cannot be typed"), std::string::npos);
}

// add lays only what didi opens, by didi's own locator on the image as it
// would be, and says which files the new one hides.
struct VerdictCase {
  const char* name;
  std::vector<std::vector<std::string>> before;  // adds that go first
  std::vector<std::string> add;                  // after "add IMAGE"
  int status;
  // Standard error as a whole, unlike Refusal's message. An empty string therefore means that add
  // must print no warning at all.
  const char* error;
};

// Every case starts from the empty image of the fixture and lays its own earlier files, so the
// addresses in the expected messages don't depend on other cases.
class AddVerdict : public DidiImage, public testing::WithParamInterface<VerdictCase> {};

// The adds in before must succeed, or the verdict would be about another image than the case
// describes. The image is compared only when the add is refused, since an accepted one changes it,
// with a warning or without.
TEST_P(AddVerdict, RefusesWhatDidiCannotOpen) {
  const VerdictCase& c = GetParam();
  for (const auto& add : c.before) {
    std::vector<std::string> args = {"add", image_};
    args.insert(args.end(), add.begin(), add.end());
    ASSERT_EQ(tool(args).status, 0);
  }
  std::string before = process::read_file(image_);
  std::vector<std::string> args = {"add", image_};
  args.insert(args.end(), c.add.begin(), c.add.end());
  process::Result run = tool(args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.error);
  if (c.status != 0) {
    EXPECT_TRUE(process::read_file(image_) == before) << "the image changed";
  }
}

// BIG at 0x1C300 starts at 0x1C2FD, at least 13 bytes into any segment that begins at or before
// it, and 13 + 65535 is more than the 65536 bytes of a segment, though the image has room. AB is
// found at the start of ABC, which lies lower. HELLOX hides HELLO the same way, but there the new
// file itself opens, so the add goes through with a warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddVerdict,
    testing::Values(
        VerdictCase{"wraps_its_segment",
                    {},
                    {"BIG", "65535", "--at", "0x1C300"},
                    2,
                    "didi-image: didi would not open \"BIG\": the size fields do not match after "
                    "the address adjustment (the block runs past the end of the segment didi "
                    "reads it in); nothing was written\n"},
        VerdictCase{"met_first_in_an_earlier_name",
                    {{"ABC", "100"}},
                    {"AB", "100", "--at", "0x1D000"},
                    2,
                    "didi-image: didi would not open \"AB\": didi meets the name first at 0x1C200 "
                    "in the name of \"ABC\"; nothing was written\n"},
        VerdictCase{
            "hides_a_later_file",
            {{"HELLO", "100", "--at", "0x1C400"}},
            {"HELLOX", "100", "--at", "0x1C200"},
            0,
            "didi-image: warning: didi no longer opens \"HELLO\": didi meets the name first "
            "at 0x1C200 in the name of \"HELLOX\"\n"},
        VerdictCase{"large_block_that_fits", {}, {"BIG", "65000"}, 0, ""}),
    cases::Named());

// The files are added out of address order and without overlap: NOTES at 0x1C200, HELLO at
// 0x1C400, BIG at 0x1C500. An opened file gets its segment and offset in the list; one didi would
// not open gets dashes and the reason.
TEST_F(DidiImage, ListGivesEachFilesVerdict) {
  ASSERT_EQ(tool({"add", image_, "HELLO", "100", "--at", "0x1C400"}).status, 0);
  ASSERT_EQ(tool({"add", image_, "NOTES", "200", "--at", "0x1C200"}).status, 0);
  ASSERT_EQ(tool({"add", image_, "BIG", "65000", "--at", "0x1C500"}).status, 0);
  // HELLO written into the data area of NOTES comes first in the scan.
  std::string bytes = process::read_file(image_);
  // The data starts 18 bytes after the name, so this HELLO lies at 0x1C212, before the real one at
  // 0x1C400. The bytes are written straight into the file because add lays names only, not text.
  bytes.replace(0x1C200 + didi::format::data_offset, 5, "HELLO");
  process::write_file(image_, bytes);
  process::Result list = tool({"list", image_});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("\"HELLO\"      100  0x1C3FD  -      -     \"\"  (not opened: didi meets "
                          "the name first at 0x1C212 in no memory file's name)"),
            std::string::npos)
      << list.out;
  // The text column shows the planted bytes as the data of NOTES. NOTES itself still opens:
  // 7199:34 is 0x1C1F0 + 0x22 = 0x1C212, the start of its data.
  EXPECT_NE(list.out.find("\"NOTES\"      200  0x1C1FD  7199   34    \"HELLO\"\n"),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("(didi warns: address modif may fail)"), std::string::npos) << list.out;
}

// Names are shown quoted, as C writes them: a quote, a backslash and bytes
// outside printable ASCII escaped; eight bytes are a name.
TEST_F(DidiImage, NamesAreQuotedAndEscaped) {
  // Each pair is the name as given and as printed. The hex digits come out in capitals, so the
  // byte given as \x7f is expected as \x7F.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"A\tB", "\"A\\x09B\""},
      {"A\"B\\C", "\"A\\\"B\\\\C\""},
      {"Q\x07\x08\x7f", "\"Q\\x07\\x08\\x7F\""},
      {"ABCDEFGH", "\"ABCDEFGH\""}};
  for (const auto& [name, shown] : names) {
    // A new image for each name, so that each lands at the window's start and the same addresses
    // are expected every time. The printed range includes its last byte: 0x1C1FD + 100 - 1 =
    // 0x1C260.
    ASSERT_EQ(tool({"new", image_, "--force", "--size", "0x40000"}).status, 0);
    process::Result run = tool({"add", image_, name, "100"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, shown + ": 100 bytes, name at 0x1C200, block 0x1C1FD..0x1C260\n");
  }
}

// Plain show prints the text up to its first 0 byte, escaped and with a newline added; --hex
// prints the whole data area, zeros too.
TEST_F(DidiImage, ShowPrintsTheDataArea) {
  ASSERT_EQ(tool({"add", image_, "HELLO", "100", "--at", "0x1C650"}).status, 0);
  std::string bytes = process::read_file(image_);
  // The length 4 is needed to keep the final 0 byte, at which a plain C string would end.
  bytes.replace(0x1C650 + didi::format::data_offset, 4, std::string("Hi\x01\0", 4));
  process::write_file(image_, bytes);
  process::Result show = tool({"show", image_, "HELLO"});
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(show.out, "Hi\\x01\n");
  process::Result hex = tool({"show", image_, "HELLO", "--hex"});
  // The first 24 characters are the address 0x1C650 + 18 = 0x1C662 (7), two spaces and five bytes
  // of 3 characters each. The fifth is a zero beyond the text, which shows that --hex does not
  // stop at the end of the text.
  EXPECT_EQ(hex.out.substr(0, 24), "0x1C662  48 69 01 00 00 ");
  // At 16 bytes a row, 76 bytes take four full rows and one of 12.
  EXPECT_EQ(std::count(hex.out.begin(), hex.out.end(), '\n'), 5);  // 76 bytes
  // A name that is not in the image gives status 1, which a script can tell from the 2 of errors
  // in use or in reading and writing.
  EXPECT_EQ(tool({"show", image_, "NOPE"}).status, 1);
}

// An add changes nothing unless it changes everything.
TEST_F(DidiImage, WriteCutShortPutsTheOldBytesBack) {
  // The limit of 131072 bytes is 0x20000. Of the 65000 bytes, the 15875 from 0x1C1FD up to there
  // can be written and the rest cannot. The old bytes can be put back because the part that was
  // changed lies below the limit, where writing still works.
  std::string before = process::read_file(image_);
  // Writes past 0x20000 fail (SIGXFSZ ignored, as a shell's trap leaves it):
  // the block 0x1C1FD..0x2BBE4 is cut in two.
  process::Result run = process::run({"/bin/sh", "-c",
                                      "trap '' XFSZ; exec prlimit --fsize=131072 \"$0\" add "
                                      "\"$1\" BIG 65000",
                                      DIDI_IMAGE_BINARY, image_},
                                     "");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot write the memory file: File too large"), std::string::npos)
      << run.err;
  EXPECT_TRUE(process::read_file(image_) == before) << "half a block was left";
  // Without the shell's trap the signal would end the program half way.
  process::Result untrapped = process::run(
      {"/usr/bin/prlimit", "--fsize=131072", DIDI_IMAGE_BINARY, "add", image_, "BIG", "65000"}, "");
  EXPECT_EQ(untrapped.status, 2) << untrapped.err;
  EXPECT_TRUE(process::read_file(image_) == before) << "half a block was left";
}

// Output that cannot be written: a command that shows things fails; after a
// change the change stands, and the loss is reported.
struct LostOutputCase {
  // An empty or partial output must not pass unnoticed. The error is compared from its start only,
  // so a case may leave out the end of the system's message.
  const char* name;
  std::string command;  // after the program, with $1 the image
  int status;
  const char* error_starts;
};

// Built on the fixture so that there is an image to list, show and add to; the HELLO laid in the
// test gives show something to print.
class LostOutput : public DidiImage, public testing::WithParamInterface<LostOutputCase> {};

TEST_P(LostOutput, IsNoSuccess) {
  ASSERT_EQ(tool({"add", image_, "HELLO", "200"}).status, 0);
  // With sh -c the first word after the command becomes $0 and the next $1, so the program and the
  // image need no quoting of their own. exec makes the status that comes back the program's.
  process::Result run = process::run(
      {"/bin/sh", "-c", "exec \"$0\" " + GetParam().command, DIDI_IMAGE_BINARY, image_}, "");
  EXPECT_EQ(run.status, GetParam().status);
  // rfind with position 0 can match only at the start, so 0 means that the error begins with the
  // expected words.
  EXPECT_EQ(run.err.rfind(GetParam().error_starts, 0), 0u) << run.err;
}

// Writing to /dev/full always fails with ENOSPC, the error of a full disk.
const char* const cannot_write = "didi-image: cannot write to standard output: No space left";

// The status depends on what the command was for. list, show and --help have failed if their
// output is lost, hence 2. add has done its work by then, so it gives 0 and a message that the
// image was changed. >&- starts the program with standard output closed, which has a message of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostOutput,
    testing::Values(LostOutputCase{"list_full", "list \"$1\" >/dev/full", 2, cannot_write},
                    LostOutputCase{"show_full", "show \"$1\" HELLO >/dev/full", 2, cannot_write},
                    LostOutputCase{"help_full", "--help >/dev/full", 2, cannot_write},
                    LostOutputCase{"show_closed", "show \"$1\" HELLO >&-", 2,
                                   "didi-image: standard output is closed"},
                    LostOutputCase{
                        "add_full", "add \"$1\" DATA 100 >/dev/full", 0,
                        "didi-image: the image was changed, but not all output could be written"}),
    cases::Named());

// The other file's name is an escape sequence that would clear a terminal. Its block is
// 0x1C64D..0x1C714, so A at 0x1C660 overlaps it and the refusal has to name it, escaped; no raw
// escape byte may reach standard error.
TEST_F(DidiImage, OverlapRefusalEscapesTheOtherName) {
  ASSERT_EQ(tool({"add", image_, "\x1b[2J", "200", "--at", "0x1C650"}).status, 0);
  process::Result run = tool({"add", image_, "A", "100", "--at", "0x1C660"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("memory file \"\\x1B[2J\""), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

// A block device is an image of its size: a loop device stands in for one.
TEST(DidiImageDevice, LoopDeviceIsAnImage) {
  process::TempDir dir;
  std::string backing = dir.path("backing.img");
  process::write_file(backing, std::string(0x40000, '\0'));
  // losetup attaches the first free loop device to the file and prints the device's path with a
  // newline, which is cut off below.
  process::Result loop = process::run({"/usr/sbin/losetup", "--find", "--show", backing}, "");
  if (loop.status != 0) GTEST_SKIP() << "no loop device here (needs root): not tested";
  std::string device = loop.out.substr(0, loop.out.find('\n'));
  process::Result add = tool({"add", device, "HELLO", "200", "--at", "0x1C650"});
  // What is typed into didi: the name, the size 200 and the text HI. The name's last letter is
  // typed as 9, the key that gives O in letter mode. The lengths given to std::string keep the 0
  // bytes in front of the scan codes.
  std::string keys = "HELL9" + std::string("\0\x1c", 2) + "200" + std::string("\0\x1c", 2) + "HI" +
                     std::string("\0\x1cx", 3);
  process::Result didi = process::run({DIDI_BINARY, device}, keys);
  process::Result show = tool({"show", device, "HELLO"});
  // The device is detached before any result is looked at, so that a failed check leaves none
  // attached. The show above has to come first, because it reads what didi wrote through the same
  // device.
  process::run({"/usr/sbin/losetup", "-d", device}, "");
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(didi.status, 0) << didi.err;
  EXPECT_EQ(show.out, "HI\n");
}

// A sparse image on a file system with too little room for the block.
TEST(DidiImageFull, FullFileSystemChangesNothing) {
  process::TempDir dir;
  SmallTmpfs small(dir.path("small"), "256k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): not tested";
  std::string image = small.path("w.img");
  int fd = open(image.c_str(), O_RDWR | O_CREAT, 0644);
  // ftruncate sets the length without taking blocks, so the image claims all 256 KiB of the file
  // system while the filler can still have 200 KiB of it. At most 56 KiB, or 57344 bytes, are then
  // left for a block of 65000.
  ASSERT_EQ(ftruncate(fd, 0x40000), 0);  // sparse: no room taken yet
  close(fd);
  process::write_file(small.path("filler"), std::string(200 * 1024, 'x'));
  // An old time on the image: any write, even one undone, gives it a new one.
  const struct timespec long_ago[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), long_ago, 0), 0);
  process::Result run = tool({"add", image, "BIG", "65000"});
  std::string after = process::read_file(image);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_TRUE(after == std::string(0x40000, '\0')) << "half a block was left";
  struct stat info;
  ASSERT_EQ(stat(image.c_str(), &info), 0);
  // The bytes alone could not tell an image never written from one written and put back. The time
  // can: reading the file does not change st_mtim, and any write would.
  EXPECT_EQ(info.st_mtim.tv_sec, 1000) << "the image was written before its bytes were reserved";
}

// A new image that does not fit leaves nothing behind, and the image it was
// to replace as it was.
TEST(DidiImageFull, NewThatDoesNotFitLeavesNothing) {
  process::TempDir dir;
  SmallTmpfs small(dir.path("small"), "256k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): not tested";
  std::string image = small.path("n.img");
  // 16777216 bytes are 16 MiB, against the 256 KiB of the file system. There is no earlier image
  // here, so the folder must be empty afterwards, without even a temporary file.
  process::Result fresh = tool({"new", image, "--size", "16777216"});
  EXPECT_EQ(fresh.status, 2);
  EXPECT_NE(fresh.err.find("No space left on device"), std::string::npos) << fresh.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path("small"))) << "a file was left behind";
  ASSERT_EQ(tool({"new", image, "--size", "0x40000"}).status, 0);
  ASSERT_EQ(tool({"add", image, "HELLO", "200"}).status, 0);
  std::string before = process::read_file(image);
  // This time with an image that holds a file. --force may give up the old image only once the new
  // one is complete, so a failure for lack of room has to leave the old bytes in place.
  EXPECT_EQ(tool({"new", image, "--size", "16777216", "--force"}).status, 2);
  EXPECT_TRUE(process::read_file(image) == before) << "the old image changed";
  // One entry in the folder, the image itself: the failed attempt left no second file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("small")),
                          std::filesystem::directory_iterator()),
            1);
}

// A new image gets the permissions the umask leaves of 0666, as any new
// file does, with --force as without.
TEST_F(DidiImage, NewImageTakesTheUmask) {
  // The masks are octal: 0666 without 022 is 0644, and without 077 it is 0600.
  for (auto [mask, mode] : {std::pair{022, 0644}, std::pair{077, 0600}}) {
    for (bool force : {false, true}) {
      std::string path = dir_.path("m" + std::to_string(mask) + (force ? "f" : ""));
      // With --force there has to be a file to replace. It is made under the test's own umask, so
      // its permissions need not be the ones expected, and a new image that simply kept them would
      // be found out.
      if (force) process::write_file(path, "");
      // The two octal digits are put together by hand, because to_string gives decimal: 022 is 18,
      // and 18 / 8 and 18 % 8 give "22". The umask is set in the shell alone and the test's own
      // stays as it is.
      std::string command = "umask " + std::to_string(mask / 8) + std::to_string(mask % 8) +
                            "; exec \"$0\" new \"$1\"" + (force ? " --force" : "");
      process::Result r = process::run({"/bin/sh", "-c", command, DIDI_IMAGE_BINARY, path}, "");
      ASSERT_EQ(r.status, 0) << r.err;
      struct stat info;
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, static_cast<mode_t>(mode)) << path;
    }
  }
}

// The new image is on storage before its name is put in place, and its
// folder's entry after: the calls in that order, as strace records them
// (LeakSanitizer, which cannot work under ptrace, is left out there).
TEST_F(DidiImage, NewIsSyncedBeforeAndAfterItsRename) {
  const char* strace = "/usr/bin/strace";
  REQUIRE_TOOL(access(strace, X_OK) == 0,
               "strace is missing: the order of new's calls is not seen");
  std::string trace = dir_.path("trace");
  process::Result r =
      process::run({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", strace, "-f", "-qq", "-o", trace,
                    "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", DIDI_IMAGE_BINARY,
                    "new", image_, "--force"},
                   "");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string calls;
  std::istringstream lines(process::read_file(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("fsync(") != std::string::npos) calls += "sync ";
    if (line.find("rename") != std::string::npos) calls += "rename ";
  }
  // The whole sequence has to match: a missing sync, one on the wrong side of the rename, or a
  // call too many all fail.
  EXPECT_EQ(calls, "sync rename sync ");
}

// Adds that run at once wait for each other's lock: every file lands.
TEST_F(DidiImage, ConcurrentAddsLoseNothing) {
  // The eight names have no letter in common, so none is met inside another, which add would
  // refuse. Without the lock two adds could choose the same free place and one would overwrite the
  // other. The shell waits for each process by its number, since a plain wait would hide their
  // statuses, and exits with the number that failed.
  process::Result run = process::run(
      {"/bin/sh", "-c",
       "for n in AAA BBBBB CC DDDD EE FFF GG HH; do \"$0\" add \"$1\" $n 300 >/dev/null & "
       "pids=\"$pids $!\"; done; fails=0; for p in $pids; do wait $p || fails=$((fails+1)); done; "
       "exit $fails",
       DIDI_IMAGE_BINARY, image_},
      "");
  EXPECT_EQ(run.status, 0) << run.err;
  auto files = image::find_memory_files(bytes_of(image_));
  EXPECT_EQ(files.size(), 8u);
}

// Only what didi can reach is read; what is not a regular file is refused.
TEST_F(DidiImage, HugeSparseImageIsListedInLittleMemory) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  // The file grows to 8 GiB as a hole that takes no room on disk. The limit below is in KiB, about
  // 195 MiB of address space, so a program that read or mapped the whole image would fail.
  ASSERT_EQ(truncate(image_.c_str(), 8ll << 30), 0);
  process::Result run = process::run(
      {"/bin/sh", "-c", "ulimit -v 200000 && exec \"$0\" list \"$1\"", DIDI_IMAGE_BINARY, image_},
      "");
  EXPECT_EQ(run.status, 0) << run.err;
}

// One path that is neither a regular file nor a block device, and a command that is to refuse it.
struct NotAFileCase {
  const char* name;
  std::vector<std::string> args;  // after the command: IMAGE stands for the path
  bool fifo;                      // the path is a FIFO, else a folder
};

class NotAFile : public DidiImage, public testing::WithParamInterface<NotAFileCase> {};

// Opening a FIFO for reading normally waits until someone opens it for writing, and here nobody
// does. timeout ends such a wait after 10 seconds with status 124, so the test fails instead of
// hanging. The message is the same for a FIFO and a folder.
TEST_P(NotAFile, IsRefusedWithoutWaiting) {
  std::string path = dir_.path("other");
  ASSERT_EQ(GetParam().fifo ? mkfifo(path.c_str(), 0644) : mkdir(path.c_str(), 0755), 0);
  std::vector<std::string> argv = {"/usr/bin/timeout", "10", DIDI_IMAGE_BINARY};
  for (const auto& arg : GetParam().args) argv.push_back(arg == "IMAGE" ? path : arg);
  process::Result run = process::run(argv, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "didi-image: " + path +
                         ": cannot open the memory image: not a regular file or block device\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAFile,
    testing::Values(NotAFileCase{"list_fifo", {"list", "IMAGE"}, true},
                    NotAFileCase{"add_fifo", {"add", "IMAGE", "A", "100"}, true},
                    NotAFileCase{"list_folder", {"list", "IMAGE"}, false},
                    NotAFileCase{"show_folder", {"show", "IMAGE", "A"}, false}),
    cases::Named());

// The command line by GNU's conventions: getopt_long's options anywhere,
// --size=N or --size N, -- before operands, and errors that name the option.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // IMAGE stands for a fresh path
  int status;
  const char* out_start;  // what standard output starts with
  const char* error;      // standard error, whole
};

// Not built on DidiImage, whose image already exists: the cases of new run without --force and
// need a path with nothing at it.
class DidiImageUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(DidiImageUsage, FollowsTheConventions) {
  process::TempDir dir;
  std::vector<std::string> args;
  for (const auto& arg : GetParam().args) args.push_back(arg == "IMAGE" ? dir.path("i.img") : arg);
  process::Result r = tool(args);
  EXPECT_EQ(r.status, GetParam().status);
  // Only as much output as the case gives is compared. An empty out_start therefore matches
  // anything, while standard error must match as a whole.
  EXPECT_EQ(r.out.substr(0, std::strlen(GetParam().out_start)), GetParam().out_start) << r.out;
  EXPECT_EQ(r.err, GetParam().error);
}

// In all the cases IMAGE does not exist beforehand. Those of list, show and add that expect an
// error about the command line thus also show that it is checked before the image is opened. With
// two operands too many the first is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, DidiImageUsage,
    testing::Values(
        UsageCase{"help", {"--help"}, 0, "Usage: didi-image COMMAND IMAGE", ""},
        UsageCase{"help_after_a_command", {"add", "-h"}, 0, "Usage: didi-image", ""},
        UsageCase{"version", {"--version"}, 0, "didi-image " DIDI_VERSION "\n", ""},
        UsageCase{"size_with_equals", {"new", "IMAGE", "--size=0x40000"}, 0, "", ""},
        UsageCase{"size_as_next_word", {"new", "IMAGE", "--size", "0x40000"}, 0, "", ""},
        UsageCase{"options_before_the_command", {"--size", "0x40000", "new", "IMAGE"}, 0, "", ""},
        UsageCase{"double_dash_ends_options", {"new", "--", "IMAGE"}, 0, "", ""},
        UsageCase{"no_command",
                  {},
                  2,
                  "",
                  "didi-image: a command is needed: new, add, list or show\n"
                  "Try 'didi-image --help' for more information.\n"},
        UsageCase{"unknown_command",
                  {"frob"},
                  2,
                  "",
                  "didi-image: unknown command 'frob'\n"
                  "Try 'didi-image --help' for more information.\n"},
        UsageCase{"unknown_option",
                  {"new", "IMAGE", "--sise", "4096"},
                  2,
                  "",
                  "didi-image: unrecognized option '--sise'\n"
                  "Try 'didi-image --help' for more information.\n"},
        UsageCase{"missing_value",
                  {"new", "IMAGE", "--size"},
                  2,
                  "",
                  "didi-image: option '--size' requires an argument\n"
                  "Try 'didi-image --help' for more information.\n"},
        UsageCase{"option_of_another_command",
                  {"add", "IMAGE", "A", "100", "--force"},
                  2,
                  "",
                  "didi-image: option '--force' does not go with add\n"},
        UsageCase{"extra_operands",
                  {"list", "IMAGE", "a", "b"},
                  2,
                  "",
                  "didi-image: extra operand 'a'\nUsage: didi-image list IMAGE\n"},
        UsageCase{"missing_value_at_the_end",
                  {"add", "IMAGE", "A", "100", "--at"},
                  2,
                  "",
                  "didi-image: option '--at' requires an argument\n"
                  "Try 'didi-image --help' for more information.\n"},
        UsageCase{"unknown_short_option",
                  {"list", "IMAGE", "-x"},
                  2,
                  "",
                  "didi-image: invalid option -- 'x'\n"
                  "Try 'didi-image --help' for more information.\n"},
        UsageCase{"value_for_a_flag",
                  {"show", "IMAGE", "HELLO", "--hex=1"},
                  2,
                  "",
                  "didi-image: option '--hex' doesn't allow an argument\n"
                  "Try 'didi-image --help' for more information.\n"},
        UsageCase{"missing_image",
                  {"list", "/nonexistent/i.img"},
                  2,
                  "",
                  "didi-image: /nonexistent/i.img: cannot open the memory image: No such file or "
                  "directory\n"}),
    cases::Named());

// With no --at, a window that has no room after its last memory file says
// so, and how to place one anyway.
TEST_F(DidiImage, FullWindowNamesTheWayOut) {
  // The name is within the window, which ends at 0x23BFF, but its block runs from 0x23BED to
  // 0x23C50. The next name would be at 0x23C54, past the window. The room before END is not
  // searched, so the add is refused, and --at is the way to use it.
  ASSERT_EQ(tool({"add", image_, "END", "100", "--at", "0x23BF0"}).status, 0);
  process::Result r = tool({"add", image_, "MORE", "100"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "didi-image: the scan window has no room after its last memory file; --at ADDRESS "
            "places one where there is\n");
}

}  // namespace
