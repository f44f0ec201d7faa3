// The files the programs take as memory images: one that ends before the
// scan window, and so holds no memory file, is refused by didi and by every
// didi-image command at once, with the page's reason and nothing changed; a
// read-only image is refused by didi, which must write it, with writing named
// as what is refused, and read by didi-image list and show.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "hello_file.h"
#include "hello_image.h"
#include "named_cases.h"
#include "process.h"

namespace {

using cases::PrintTo;

struct NotImageCase {
  const char* name;
  std::string content;
  const char* reason;  // after "not a memory image: "
};

const std::string text_file = [] {
  std::string text;
  while (text.size() < 1294) text += "root:x:0:0:root:/root:/bin/bash\n";
  return text.substr(0, 1294);
}();

// The commands that open an image, each as its program's name and arguments.
struct Command {
  const char* program;  // in the message
  std::vector<std::string> arguments;
};

std::vector<Command> commands(const std::string& image) {
  return {{"didi", {DIDI_BINARY, image}},
          {"didi-image", {DIDI_IMAGE_BINARY, "list", image}},
          {"didi-image", {DIDI_IMAGE_BINARY, "show", image, "HELLO"}},
          {"didi-image", {DIDI_IMAGE_BINARY, "add", image, "HELLO", "100"}}};
}

class NotAnImage : public testing::TestWithParam<NotImageCase> {};

TEST_P(NotAnImage, IsRefusedAtOnceWithNothingChanged) {
  const NotImageCase& c = GetParam();
  process::TempDir dir;
  std::string file = dir.path("notimage.txt");
  process::write_file(file, c.content);
  for (const Command& command : commands(file)) {
    process::Result run = process::run(command.arguments, hello_image::keys);
    std::string said = command.arguments[1];
    EXPECT_EQ(run.status, 2) << said;
    EXPECT_EQ(run.out, "") << said;
    EXPECT_EQ(run.err, std::string(command.program) + ": " + file +
                           ": not a memory image: " + c.reason + "\n")
        << said;
    EXPECT_TRUE(process::read_file(file) == c.content) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotAnImage,
    testing::Values(
        NotImageCase{"empty", "",
                     "it is empty: a memory image holds the machine's memory from address 0 on"},
        NotImageCase{"text", text_file,
                     "it is 1294 bytes: it ends before the scan window 0x1C200..0x23BFF, where "
                     "memory files are looked for"},
        NotImageCase{"up_to_the_window", std::string(0x1C200, '\0'),
                     "it is 115200 bytes: it ends before the scan window 0x1C200..0x23BFF, where "
                     "memory files are looked for"}),
    cases::Named());

// One byte into the window is an image, though it holds no memory file.
TEST(ImageFiles, OneByteIntoTheWindowIsAnImage) {
  process::TempDir dir;
  std::string image = dir.path("memory.img");
  process::write_file(image, std::string(0x1C201, '\0'));
  process::Result run = process::run({DIDI_BINARY, image}, hello_image::keys);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("File not found."), std::string::npos);
  process::Result list = process::run({DIDI_IMAGE_BINARY, "list", image}, "");
  EXPECT_EQ(list.status, 0) << list.err;
}

class ReadOnlyImage : public hello_image::Test {
 protected:
  // The command as a user for whom the image is read-only: root may write
  // anything, so it runs as nobody.
  std::vector<std::string> as_reader(std::vector<std::string> command) {
    chmod(image_.c_str(), 0444);
    if (geteuid() != 0) return command;
    chmod(image_.substr(0, image_.rfind('/')).c_str(), 0755);
    std::vector<std::string> dropped = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups"};
    dropped.insert(dropped.end(), command.begin(), command.end());
    return dropped;
  }
  void SetUp() override {
    hello_image::Test::SetUp();
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) {
      GTEST_SKIP() << "needs setpriv to drop root";
    }
  }
};

TEST_F(ReadOnlyImage, DidiSaysWritingIsRefused) {
  process::Result run = process::run(as_reader({DIDI_BINARY, image_}), hello_image::keys);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "didi: " + image_ +
                         ": cannot open the memory image for writing, which the save needs: "
                         "Permission denied\n");
  EXPECT_TRUE(image() == before_);
}

TEST_F(ReadOnlyImage, ListAndShowReadIt) {
  process::Result list = process::run(as_reader({DIDI_IMAGE_BINARY, "list", image_}), "");
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("\"HELLO\""), std::string::npos) << list.out;
  process::Result show =
      process::run(as_reader({DIDI_IMAGE_BINARY, "show", image_, "HELLO", "--hex"}), "");
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("00"), std::string::npos) << show.out;
}

// A file that cannot be read at all is not said to be refused for writing.
TEST_F(ReadOnlyImage, AnUnreadableOneIsNotSaidToBeReadable) {
  std::vector<std::string> command = as_reader({DIDI_BINARY, image_});
  chmod(image_.c_str(), 0);
  process::Result run = process::run(command, hello_image::keys);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "didi: " + image_ + ": cannot open the memory image: Permission denied\n");
}

}  // namespace
