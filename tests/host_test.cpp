// The Linux program where its host lets it down: closed standard
// descriptors, output that cannot be written before or after the string is
// saved, an image that shrinks while the program waits, and its command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "hello_image.h"
#include "keypad_keys.h"
#include "layout.h"
#include "named_cases.h"
#include "process.h"
#include "scenarios.h"
#include "small_tmpfs.h"

namespace {

using cases::PrintTo;

using keypad::enter;
const std::string& hello_keys = hello_image::keys;
const image::MemoryFile& hello = hello_image::file;

// What a successful run shows before "Done.", with the keys piped in.
const std::string before_done = scenarios::asked("HELLO", "200") + scenarios::address(7264, 98) +
                                scenarios::string_prompt + "HI\r\n";

class Host : public hello_image::Test {};

// A descriptor the shell closed must not become the image's, and one that
// cannot be read ends the run before anything is saved.
struct ClosedCase {
  const char* name;
  const char* redirection;
  std::string keys;
  const char* error;  // on standard error, empty when it is closed
};

class ClosedDescriptor : public Host, public testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedDescriptor, StatusTwoAndTheImageUntouched) {
  const ClosedCase& c = GetParam();
  process::Result r = shell(std::string("exec \"$0\" \"$1\" ") + c.redirection, c.keys);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, c.error);
  EXPECT_TRUE(image() == before_) << "the image changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedDescriptor,
    testing::Values(ClosedCase{"stdout", ">&-", hello_keys, "didi: standard output is closed\n"},
                    ClosedCase{"stdin", "<&-", "", "didi: standard input is closed\n"},
                    ClosedCase{"stderr_and_keys_run_out", "2>&-", "HEL", ""},
                    ClosedCase{"stdin_a_folder", "</", "",
                               "didi: cannot read key input: Is a directory\n"}),
    cases::Named());

TEST_F(Host, ClosedStandardErrorOnlyLosesMessages) {
  process::Result r = shell("exec \"$0\" \"$1\" 2>&-", hello_keys);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, before_done + "Done.\r\n");
  EXPECT_TRUE(image() == saved_);
}

// Standard output appended to a file that may grow only so far: RLIMIT_FSIZE
// at the image's size, so that the image can still be written, with SIGXFSZ
// ignored as a shell's trap leaves it, and the file already that long but
// room bytes.
struct RoomCase {
  const char* name;
  size_t room;
  int status;
  const char* error;
  bool saved;
};

class OutputRoom : public Host, public testing::WithParamInterface<RoomCase> {};

TEST_P(OutputRoom, NoFalseSuccessAndNoFalseFailure) {
  const RoomCase& c = GetParam();
  process::write_file(image_ + ".out", std::string(before_.size() - c.room, '-'));
  process::Result r = shell("trap '' XFSZ; exec prlimit --fsize=" + std::to_string(before_.size()) +
                                " \"$0\" \"$1\" >>\"$1.out\"",
                            hello_keys);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.error);
  EXPECT_TRUE(image() == (c.saved ? saved_ : before_)) << "the image is not as it should be";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputRoom,
    testing::Values(RoomCase{"full_before_the_copy", 100, 2,
                             "didi: cannot write to standard output: File too large\n", false},
                    RoomCase{"full_at_done", before_done.size(), 0,
                             "didi: the string was saved, but not all output could be written: "
                             "File too large\n",
                             true},
                    RoomCase{"room_for_all", 4096, 0, "", true}),
    cases::Named());

// An image reached through a symbolic link is the image the link names: the
// save and an add go into it.
TEST_F(Host, ImageThroughASymbolicLink) {
  process::Result r =
      shell("ln -s \"$1\" \"$1.link\" && exec \"$0\" \"$1.link\" >/dev/null", hello_keys);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(image() == saved_);
  r = shell("exec \"$2\" add \"$1.link\" DATA 100 --at 0x1D000");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(shell("exec \"$2\" list \"$1\"").out.find("\"DATA\""), std::string::npos);
}

TEST_F(Host, FullDeviceBeforeTheCopyLeavesTheImage) {
  process::Result r = shell("exec \"$0\" \"$1\" >/dev/full", hello_keys);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "didi: cannot write to standard output: No space left on device\n");
  EXPECT_TRUE(image() == before_);
}

// The image is read when the program starts; one cut short meanwhile must
// neither be grown by the copy nor kill the program, and one that still
// holds the string and its NUL takes them.
struct TruncatedCase {
  const char* name;
  size_t size;
  int status;
  const char* reason;  // why nothing was saved
};

class ImageTruncated : public Host, public testing::WithParamInterface<TruncatedCase> {};

const char* const past_the_end = "it would reach past the end of the image";
const char* const changed =
    "the memory image changed while the program waited; nothing was written";

TEST_P(ImageTruncated, WhileWaiting) {
  const TruncatedCase& c = GetParam();
  std::string first_keys = "HELL9" + enter + "200" + enter;
  process::write_file(image_ + ".first", first_keys);
  process::write_file(image_ + ".rest", "HI" + enter + "x");
  process::Result r = shell("{ cat \"$1.first\"; sleep 0.5; truncate -s " + std::to_string(c.size) +
                                " \"$1\"; cat \"$1.rest\"; } | \"$0\" \"$1\"",
                            "");
  bool saved = c.status == 0;
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(
      r.err,
      saved ? "" : "didi: " + image_ + ": cannot save the example string: " + c.reason + "\n");
  EXPECT_TRUE(image() == (saved ? saved_ : before_).substr(0, c.size))
      << "the image is not as it should be";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageTruncated,
    testing::Values(TruncatedCase{"before_the_file", 114688, 2, past_the_end},
                    TruncatedCase{"inside_the_string", hello.data_start() + 2, 2, past_the_end},
                    // The string fits, but the memory file has lost its trailer.
                    TruncatedCase{"just_after_the_nul", hello.data_start() + 3, 2, changed},
                    TruncatedCase{"just_after_the_trailer", hello.block_end(), 0, ""}),
    cases::Named());

// A save that fails leaves the image exactly as it was: under a file size
// limit at or inside the data area (the signal it raises is ignored, so the
// write fails instead of killing the program half way).
struct LimitCase {
  const char* name;
  uint32_t limit;
};

class SizeLimit : public Host, public testing::WithParamInterface<LimitCase> {};

const std::string forty(40, 'A');

TEST_P(SizeLimit, SaveIsAllOrNothing) {
  process::Result r =
      shell("exec prlimit --fsize=" + std::to_string(GetParam().limit) + " \"$0\" \"$1\"",
            "HELL9" + enter + "200" + enter + forty + "x");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot save the example string: File too large"), std::string::npos)
      << r.err;
  EXPECT_TRUE(image() == before_) << "the image changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeLimit,
                         testing::Values(LimitCase{"at_the_data_area", hello.data_start()},
                                         LimitCase{"inside_the_string", hello.data_start() + 20}),
                         cases::Named());

// The data area lies in a hole of a sparse image, the string crossing from a
// page that has room into one that has none, on a full file system.
TEST(HostFull, FullFileSystemLeavesTheImage) {
  process::TempDir dir;
  SmallTmpfs small(dir.path("small"), "512k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): not tested";
  const image::MemoryFile file{0x1CFDA, 5000, "HELLO"};  // data area 0x1CFEC..
  image::Bytes bytes(0x40000, 0);
  image::lay_memory_file(bytes, file);
  std::string path = small.path("sparse.img");
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(ftruncate(fd, 0x40000), 0);
  // Only the header, the name and the trailer are written: the page at
  // 0x1D000 stays a hole.
  ASSERT_EQ(pwrite(fd, &bytes[file.block_start()], 21, file.block_start()), 21);
  ASSERT_EQ(pwrite(fd, &bytes[file.block_end() - 3], 3, file.block_end() - 3), 3);
  close(fd);
  std::string before = process::read_file(path);
  small.fill();
  process::Result r =
      process::run({DIDI_BINARY, path}, "HELL9" + enter + "5000" + enter + forty + "x");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(process::read_file(path) == before) << "part of the string was written";
}

// Changed under the program while it waited for the string, the image is not
// written: the memory file it found is no longer as it was, or the path names
// another image now.
struct ChangedCase {
  const char* name;
  std::string change;  // shell commands, with $1 the image and $2 didi-image
};

class ChangedWhileWaiting : public Host, public testing::WithParamInterface<ChangedCase> {};

// A shell command that writes text over the image's byte at.
std::string overwrite(const char* text, uint32_t at) {
  return std::string("printf ") + text + " | dd of=\"$1\" bs=1 seek=" + std::to_string(at) +
         " conv=notrunc 2>/dev/null";
}

TEST_P(ChangedWhileWaiting, NothingIsWritten) {
  process::write_file(image_ + ".first", "HELL9" + enter + "200" + enter);
  process::write_file(image_ + ".rest", "HI" + enter + "x");
  process::Result r =
      process::run({"/bin/sh", "-c",
                    "{ cat \"$1.first\"; sleep 0.5; " + GetParam().change +
                        "; cp \"$1\" \"$1.expected\"; cat \"$1.rest\"; } | \"$0\" \"$1\"",
                    DIDI_BINARY, image_, DIDI_IMAGE_BINARY},
                   "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "didi: " + image_ +
                       ": cannot save the example string: the memory image changed while the "
                       "program waited; nothing was written\n");
  EXPECT_TRUE(image() == process::read_file(image_ + ".expected")) << "the image was written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedWhileWaiting,
    testing::Values(ChangedCase{"name_overwritten", overwrite("X", hello.name_at)},
                    ChangedCase{"header_overwritten", overwrite("Z", hello.block_start())},
                    // The trailer's last byte, the size's high byte, at name + 200 - 4.
                    ChangedCase{"trailer_overwritten", overwrite("Z", hello.block_end() - 1)},
                    ChangedCase{"made_anew",
                                "\"$2\" new \"$1\" --force && \"$2\" add \"$1\" DATA 100 --at "
                                "0x1C210 >/dev/null"}),
    cases::Named());

// The image is locked only for the save: it can be listed while the program
// waits for keys.
TEST_F(Host, ImageCanBeListedWhileWaiting) {
  process::write_file(image_ + ".first", "HELL9" + enter + "200" + enter);
  process::write_file(image_ + ".rest", "HI" + enter + "x");
  process::Result r =
      process::run({"/bin/sh", "-c",
                    "{ cat \"$1.first\"; sleep 0.3; timeout 5 \"$2\" list \"$1\" >\"$1.list\"; cat "
                    "\"$1.rest\"; } | \"$0\" \"$1\"",
                    DIDI_BINARY, image_, DIDI_IMAGE_BINARY},
                   "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(process::read_file(image_ + ".list").find("\"HELLO\""), std::string::npos);
  EXPECT_TRUE(image() == saved_);
}

// Standard input left non-blocking by whoever started the program: its keys
// are waited for, not taken for their end.
TEST_F(Host, NonBlockingInputIsWaitedFor) {
  process::write_file(image_ + ".keys", hello_keys);
  process::Result r = shell(
      "{ sleep 0.3; cat \"$1.keys\"; } | /usr/bin/python3 -c 'import fcntl, os, sys; "
      "fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK); "
      "os.execv(sys.argv[1], sys.argv[1:])' \"$0\" \"$1\"",
      "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(image() == saved_);
}

TEST_F(Host, LongPathKeepsTheReason) {
  std::string path;
  for (int i = 0; i < 600; ++i) path += "./";
  path += "missing.img";
  process::Result r = process::run({DIDI_BINARY, path}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "didi: " + path + ": cannot open the memory image: No such file or directory\n");
}

// The command line.
struct ArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* output_starts;
  const char* error_starts;
};

class CommandLine : public Host, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(CommandLine, HelpVersionAndUsageErrors) {
  const ArgumentCase& c = GetParam();
  std::vector<std::string> argv = {DIDI_BINARY};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  process::Result r = process::run(argv, hello_keys, {"DIDI_MEMORY=" + image_});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out.substr(0, strlen(c.output_starts)), c.output_starts);
  EXPECT_EQ(r.err.substr(0, strlen(c.error_starts)), c.error_starts);
  EXPECT_TRUE(image() == before_) << "the image changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        ArgumentCase{"help", {"--help"}, 0, "Usage: didi [IMAGE]\n", ""},
        ArgumentCase{"short_help", {"-h"}, 0, "Usage: didi [IMAGE]\n", ""},
        ArgumentCase{"version", {"--version"}, 0, "didi 1.0\n", ""},
        ArgumentCase{"unknown_option",
                     {"--bogus"},
                     2,
                     "",
                     "didi: unrecognized option '--bogus'\nTry 'didi --help'"},
        ArgumentCase{"unknown_short_option", {"-q"}, 2, "", "didi: invalid option -- 'q'\n"},
        ArgumentCase{"help_given_a_value",
                     {"--help=x"},
                     2,
                     "",
                     "didi: option '--help' doesn't allow an argument\nTry 'didi --help'"},
        ArgumentCase{"version_given_a_value",
                     {"--vers=1"},
                     2,
                     "",
                     "didi: option '--version' doesn't allow an argument\n"},
        ArgumentCase{"gdb_without_its_address",
                     {"--gdb"},
                     2,
                     "",
                     "didi: option '--gdb' requires an argument\nTry 'didi --help'"},
        ArgumentCase{"two_images", {"a.img", "b.img"}, 2, "", "didi: more than one memory image\n"},
        ArgumentCase{"image_named", {"nothing.img"}, 2, "", "didi: nothing.img: cannot open"}),
    cases::Named());

TEST_F(Host, HelpAndVersionThatCannotBeShownFail) {
  for (const char* option : {"--help", "--version"}) {
    process::Result r = shell(std::string("exec \"$0\" ") + option + " >/dev/full", "");
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_EQ(r.err, "didi: cannot write to standard output: No space left on device\n") << option;
  }
}

TEST_F(Host, EmptyEnvironmentMeansTheDefaultImage) {
  process::Result r = shell("cd \"${1%/*}\" && DIDI_MEMORY= exec \"$0\"", hello_keys);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(image() == saved_);
}

TEST_F(Host, ImageArgumentComesBeforeTheEnvironment) {
  process::Result r =
      process::run({DIDI_BINARY, image_}, hello_keys, {"DIDI_MEMORY=" + dir_.path("other.img")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(image() == saved_);
}

}  // namespace
