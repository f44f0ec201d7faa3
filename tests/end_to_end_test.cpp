// The built program, driven by scripted keys against memory images.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hello_file.h"
#include "named_cases.h"
#include "process.h"
#include "scenarios.h"

namespace {

using cases::PrintTo;

using scenarios::Scenario;

// Built from the iterator range, so zero bytes inside the image are kept and the size stays exact.
std::string as_text(const image::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The first differing byte, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
  // Sizes go first: the loop below indexes want by got's length, so equal lengths keep it in
  // range. Only got's size is told.
  if (got.size() != want.size()) return "size " + std::to_string(got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) return "byte at " + std::to_string(i);
  }
  return "none";
}

// One test per scenario: its image goes to a fresh file, its keys to standard input, and the file
// is read back once the program has ended.
class Dialogue : public testing::TestWithParam<Scenario> {};

TEST_P(Dialogue, OutputStatusAndMemory) {
  const Scenario& s = GetParam();
  process::TempDir dir;
  std::string image = dir.path("memory.img");
  process::write_file(image, as_text(scenarios::image_before(s)));
  process::Result run = process::run({DIDI_BINARY}, s.keys, {"DIDI_MEMORY=" + image});
  EXPECT_EQ(run.out, s.output);
  EXPECT_EQ(run.status, s.status);
  // Status 2 comes with exactly one line on standard error; with any other status nothing may be
  // written there.
  if (s.status == 2) {
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }
  std::string after = process::read_file(image);
  std::string want = as_text(scenarios::image_after(s));
  // Compared as a bool, so that a failure prints one offset and not two whole images.
  EXPECT_TRUE(after == want) << "memory differs: " << first_difference(after, want);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Dialogue, testing::ValuesIn(scenarios::all()), cases::Named());

// The image comes first: without it nothing of the dialogue is shown.
struct ImageCase {
  const char* name;
  std::string path;  // relative to a fresh directory, or absolute
  const char* reason;
};

class BadImage : public testing::TestWithParam<ImageCase> {};

TEST_P(BadImage, Status2BeforeTheDialogue) {
  process::TempDir dir;
  // Only the "directory" case opens this; "nothing.img" is never made, which is what the "missing"
  // case needs.
  mkdir(dir.path("folder").c_str(), 0755);
  std::string path = GetParam().path[0] == '/' ? GetParam().path : dir.path(GetParam().path);
  // Keys are supplied all the same, so the empty output checked below cannot be put down to a lack
  // of input.
  process::Result run = process::run({DIDI_BINARY}, "HELL9", {"DIDI_MEMORY=" + path});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // A find result of 0 means that the line starts with this prefix; the reason may stand anywhere
  // in it.
  EXPECT_EQ(run.err.find("didi: " + path + ": "), 0u) << run.err;
  EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadImage,
                         testing::Values(ImageCase{"missing", "nothing.img", "No such file"},
                                         ImageCase{"directory", "folder", "Is a directory"},
                                         ImageCase{"device", "/dev/null",
                                                   "not a regular file or block device"}),
                         cases::Named());

TEST(Image, DefaultsToMemoryImgInTheWorkingDirectory) {
  process::TempDir dir;
  std::string image = dir.path("memory.img");
  process::write_file(image, std::string(0x1C201, '\0'));
  // No DIDI_MEMORY is passed here. The shell gets the folder as $0 and the program as $1, and exec
  // makes the program's status the shell's. A relative DIDI_BINARY would be looked up from the new
  // folder.
  process::Result run = process::run(
      {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\"", image.substr(0, image.rfind('/')), DIDI_BINARY},
      "A" + std::string("\0\x1c", 2) + "100" + std::string("\0\x1cx", 3));
  // Status 1 with this message shows that the image was opened: a missing one gives status 2 and
  // no output.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("File not found."), std::string::npos);
}

// An image that ends inside a page: its last bytes are read, and past its end
// memory reads as 0xFF, so a block whose size is 0xFFFF may end past it.
struct ShortImageCase {
  const char* name;
  uint32_t name_at;  // of a memory file named HELLO
  uint32_t size;
  uint32_t image_size;
  std::string keys;
  // Expected directly before "File Address:"; when empty, only the address line is looked for.
  std::string warning;
};

class ShortImage : public testing::TestWithParam<ShortImageCase> {};

TEST_P(ShortImage, ReadsToItsEndAndFFBeyond) {
  const ShortImageCase& c = GetParam();
  const image::MemoryFile file{c.name_at, c.size, "HELLO"};
  // Large enough to lay either block whole before the cut: the second reaches 0x1C653 + 65535 =
  // 181842, below 0x40000 = 262144.
  image::Bytes bytes(0x40000, 0);
  image::lay_memory_file(bytes, file);
  bytes.resize(c.image_size);
  process::TempDir dir;
  std::string path = dir.path("memory.img");
  process::write_file(path, as_text(bytes));
  process::Result run = process::run({DIDI_BINARY}, c.keys, {"DIDI_MEMORY=" + path});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(c.warning + "File Address:"), std::string::npos) << run.out;
  std::string after = process::read_file(path);
  // The save must not lengthen the file, even when the block runs past its end.
  EXPECT_EQ(after.size(), bytes.size());
  // The explicit length of 3 takes the string's closing zero into the comparison.
  EXPECT_EQ(after.substr(file.data_start(), 3), std::string("HI\0", 3));
}

// In the second case the file stops 5 bytes short of name_at + size, and the missing trailer size
// reads as 0xFFFF, which equals the 65535 typed. HI follows those five digits with no Enter
// between, unlike after 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortImage,
    testing::Values(ShortImageCase{"ends_after_the_trailer", hello_image::file.name_at, 200,
                                   hello_image::file.block_end(),
                                   "HELL9" + std::string("\0\x1c", 2) + "200" +
                                       std::string("\0\x1c", 2) + "HI" + std::string("\0\x1cx", 3),
                                   ""},
                    ShortImageCase{"trailer_size_past_the_end", 0x1C653, 65535, 0x1C653 + 65535 - 5,
                                   "HELL9" + std::string("\0\x1c", 2) + "65535" + "HI" +
                                       std::string("\0\x1cx", 3),
                                   "Address modif may fail.\r\n"}),
    cases::Named());

}  // namespace
