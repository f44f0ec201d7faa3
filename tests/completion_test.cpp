// The bash completion the packages install completes each program's
// commands, options, files and (for show) the names in an image, in a bash
// of the test's own that has read nothing but the completion file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hello_image.h"
#include "named_cases.h"
#include "process.h"
#include "tool_check.h"

namespace {

using cases::PrintTo;

struct CompletionCase {
  const char* name;
  const char* program;             // whose completion file is read
  std::vector<std::string> words;  // the command line; the last is being typed
  std::vector<std::string> offered;
};

const char* const bash = "/bin/bash";

// Runs the program's completion function on words in folder, which is
// also HOME, with didi-image on the PATH; what it offers, sorted.
std::vector<std::string> complete(const CompletionCase& c, const std::string& folder) {
  std::string program = c.program;
  std::string function = program == "didi" ? "_didi" : "_didi_image";
  std::vector<std::string> command = {
      bash,
      "--norc",
      "--noprofile",
      "-c",
      "source \"$1\" && cd \"$2\" && HOME=\"$2\" && PATH=\"$3:$PATH\" && f=$4 && shift 4 && "
      "COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && $f && "
      "for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done",
      "bash",
      DIDI_SOURCE_DIR "/packaging/bash-completion/" + program,
      folder,
      std::string(DIDI_IMAGE_BINARY).substr(0, std::string(DIDI_IMAGE_BINARY).rfind('/')),
      function};
  command.insert(command.end(), c.words.begin(), c.words.end());
  process::Result r = process::run(command, "");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> offered;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) offered.push_back(line);
  std::sort(offered.begin(), offered.end());
  return offered;
}

class Completion : public hello_image::Test, public testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, Offers) {
  REQUIRE_TOOL(access(bash, X_OK) == 0, "SKIPPED: no /bin/bash: the completion is not tried");
  // The folder holds the image (memory.img, HELLO in it), a copy of it as
  // it was (my image.img), a text file and a folder; NOTES is laid in the
  // image as well.
  std::string folder = image_.substr(0, image_.rfind('/'));
  ASSERT_EQ(process::run({DIDI_IMAGE_BINARY, "add", image_, "NOTES", "100"}, "").status, 0);
  process::write_file(folder + "/notes.txt", "text");
  process::write_file(folder + "/my image.img", before_);
  std::filesystem::create_directory(folder + "/images");
  EXPECT_EQ(complete(GetParam(), folder), GetParam().offered);
}

// Names an image may hold (didi-image add lays them, with a warning) that
// the shell would read as commands: offering one must not run it, nor put it
// on the command line where Enter would.
class ShellNames : public hello_image::Test {};

TEST_F(ShellNames, AreNeitherRunNorOffered) {
  REQUIRE_TOOL(access(bash, X_OK) == 0, "SKIPPED: no /bin/bash: the completion is not tried");
  std::string folder = image_.substr(0, image_.rfind('/'));
  for (const char* name : {"`:>RAN`", "$(:>RUN)"}) {
    ASSERT_EQ(process::run({DIDI_IMAGE_BINARY, "add", image_, name, "100"}, "").status, 0);
  }
  CompletionCase c{"", "didi-image", {"didi-image", "show", "memory.img", ""}, {}};
  EXPECT_EQ(complete(c, folder), std::vector<std::string>{"HELLO"});
  EXPECT_FALSE(std::filesystem::exists(folder + "/RAN"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/RUN"));
}

const std::vector<std::string> files = {"images", "memory.img", "my image.img", "notes.txt"};
const std::vector<std::string> nothing = {};

INSTANTIATE_TEST_SUITE_P(
    Programs, Completion,
    testing::Values(
        CompletionCase{"didi_image_file", "didi", {"didi", ""}, files},
        CompletionCase{"didi_file_begun", "didi", {"didi", "me"}, {"memory.img"}},
        // A name with a space, as typed: escaped, or in quotes.
        CompletionCase{"didi_file_begun_escaped", "didi", {"didi", "my\\ "}, {"my image.img"}},
        CompletionCase{"didi_file_begun_quoted", "didi", {"didi", "'my i"}, {"my image.img"}},
        CompletionCase{"image_begun_escaped",
                       "didi-image",
                       {"didi-image", "list", "my\\ im"},
                       {"my image.img"}},
        CompletionCase{"image_begun_in_double_quotes",
                       "didi-image",
                       {"didi-image", "show", "\"my"},
                       {"my image.img"}},
        CompletionCase{"names_in_an_image_written_escaped",
                       "didi-image",
                       {"didi-image", "show", "my\\ image.img", ""},
                       {"HELLO"}},
        CompletionCase{"didi_options", "didi", {"didi", "--"}, {"--gdb", "--help", "--version"}},
        CompletionCase{"didi_gdb_address", "didi", {"didi", "--gdb", ""}, nothing},
        CompletionCase{"didi_after_the_image", "didi", {"didi", "memory.img", ""}, nothing},
        CompletionCase{
            "commands", "didi-image", {"didi-image", ""}, {"add", "list", "new", "show"}},
        CompletionCase{"command_begun", "didi-image", {"didi-image", "sh"}, {"show"}},
        CompletionCase{"options_before_a_command",
                       "didi-image",
                       {"didi-image", "--"},
                       {"--help", "--version"}},
        CompletionCase{"image_of_list", "didi-image", {"didi-image", "list", ""}, files},
        CompletionCase{
            "image_after_an_option", "didi-image", {"didi-image", "show", "--hex", ""}, files},
        CompletionCase{"names_in_the_image",
                       "didi-image",
                       {"didi-image", "show", "memory.img", ""},
                       {"HELLO", "NOTES"}},
        CompletionCase{
            "name_begun", "didi-image", {"didi-image", "show", "memory.img", "N"}, {"NOTES"}},
        CompletionCase{"options_of_new",
                       "didi-image",
                       {"didi-image", "new", "memory.img", "--"},
                       {"--force", "--size"}},
        CompletionCase{
            "options_of_show", "didi-image", {"didi-image", "show", "--"}, {"--gdb", "--hex"}},
        CompletionCase{
            "size_value", "didi-image", {"didi-image", "new", "x.img", "--size", ""}, nothing},
        CompletionCase{
            "address_of_a_machine", "didi-image", {"didi-image", "list", "--gdb", ""}, nothing},
        CompletionCase{"name_on_a_machine",
                       "didi-image",
                       {"didi-image", "show", "--gdb", "127.0.0.1:1234", ""},
                       nothing},
        CompletionCase{
            "name_to_add", "didi-image", {"didi-image", "add", "memory.img", ""}, nothing},
        CompletionCase{"names_in_an_image_under_home",
                       "didi-image",
                       {"didi-image", "show", "~/memory.img", ""},
                       {"HELLO", "NOTES"}},
        // As bash splits them: a word at each '=' and ':'.
        CompletionCase{"image_after_size_with_equals",
                       "didi-image",
                       {"didi-image", "new", "--size", "=", "100", ""},
                       files},
        CompletionCase{"image_after_at_with_equals",
                       "didi-image",
                       {"didi-image", "add", "--at", "=", "0x1C200", ""},
                       files},
        CompletionCase{"size_value_after_equals",
                       "didi-image",
                       {"didi-image", "new", "--size", "=", ""},
                       nothing},
        CompletionCase{"options_after_a_machine",
                       "didi-image",
                       {"didi-image", "--gdb", "127.0.0.1", ":", "1234", "show", "--"},
                       {"--gdb", "--hex"}}),
    cases::Named());

}  // namespace
