// The README's usage blocks name every form that the programs' --help names,
// each as a line of its own, as a user would type it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace {

std::string readme() {
  return process::read_file(DIDI_SOURCE_DIR "/README.md");
}

bool readme_shows(const std::string& form) {
  std::istringstream lines(readme());
  for (std::string line; std::getline(lines, line);) {
    // The form must start a line indented by four spaces and be followed by a space or the line's
    // end. Without that last test, "didi" would be found in a line that shows only "didi-image".
    if (line.rfind("    " + form, 0) == 0 &&
        (line.size() == form.size() + 4 || line[form.size() + 4] == ' '))
      return true;
  }
  return false;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(Synopsis, ReadmeShowsEveryFormOfDidi) {
  for (const std::string& line : lines_of(process::run({DIDI_BINARY, "--help"}, "").out)) {
    for (const std::string lead : {"Usage: ", "  or:  "}) {
      if (line.rfind(lead, 0) == 0) {
        std::string form = line.substr(lead.size());
        EXPECT_TRUE(readme_shows(form)) << form;
      }
    }
  }
}

// didi-image's commands, and the --gdb forms of those that its help says
// read a running machine.
TEST(Synopsis, ReadmeShowsEveryFormOfDidiImage) {
  std::string help = process::run({DIDI_IMAGE_BINARY, "--help"}, "").out;
  const std::string gdb_lead = "With --gdb HOST:PORT in place of IMAGE, ";
  size_t gdb_at = help.find(gdb_lead);
  ASSERT_NE(gdb_at, std::string::npos);
  // The text between the lead and " read" names the commands that accept --gdb.
  std::string readers =
      help.substr(gdb_at + gdb_lead.size(), help.find(" read", gdb_at) - gdb_at - gdb_lead.size());
  int forms = 0;
  for (const std::string& line : lines_of(help)) {
    size_t gap = line.find("   ", 2);
    // A command's line has an indent of exactly two spaces, the form, then at least three spaces
    // before its description. Deeper indents and options, which start with '-', are passed over.
    if (line.rfind("  ", 0) != 0 || line[2] == ' ' || line[2] == '-' || gap == std::string::npos)
      continue;
    // gap counts from the line's start, so a gap at 14 leaves a form of 12 characters.
    std::string form = line.substr(2, gap - 2);
    EXPECT_TRUE(readme_shows("didi-image " + form)) << form;
    ++forms;
    std::string command = form.substr(0, form.find(' '));
    size_t image = form.find("IMAGE");
    // The live form is looked for only if the command is among the readers and its form has an
    // IMAGE to replace.
    if (readers.find(command) != std::string::npos && image != std::string::npos) {
      std::string live = form;
      live.replace(image, 5, "--gdb HOST:PORT");
      EXPECT_TRUE(readme_shows("didi-image " + live)) << live;
    }
  }
  // Keeps the loop from passing because it recognised no lines; a command added to the help
  // changes this number.
  EXPECT_EQ(forms, 4);
}

}  // namespace
