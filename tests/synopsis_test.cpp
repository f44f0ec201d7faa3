// The README's usage blocks name every form that the programs' --help names,
// each as a line of its own, as a user would type it; and didi's --help names
// every form of running it that its man page's synopsis names.
#include <gtest/gtest.h>

#include <algorithm>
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

// The forms of didi that its --help names: "Usage: FORM", "  or:  FORM".
std::vector<std::string> help_forms() {
  std::vector<std::string> forms;
  for (const std::string& line : lines_of(process::run({DIDI_BINARY, "--help"}, "").out)) {
    for (const std::string lead : {"Usage: ", "  or:  "}) {
      if (line.rfind(lead, 0) == 0) forms.push_back(line.substr(lead.size()));
    }
  }
  return forms;
}

TEST(Synopsis, ReadmeShowsEveryFormOfDidi) {
  for (const std::string& form : help_forms()) EXPECT_TRUE(readme_shows(form)) << form;
}

// The words of one line of roff, as they are set: a font macro's arguments
// (quoted ones whole) joined by spaces, or, for the alternating ones (.BR,
// .RI, ...), run together.
std::string roff_words(const std::string& line) {
  std::vector<std::string> args;
  std::string macro, arg;
  bool quoted = false, in_arg = false;
  size_t start = line.find(' ');
  macro = line.substr(0, start);
  for (size_t i = start == std::string::npos ? line.size() : start; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      in_arg = true;
    } else if (c == ' ' && !quoted) {
      if (in_arg) args.push_back(arg);
      arg.clear();
      in_arg = false;
    } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      arg += '-';
      ++i;
      in_arg = true;
    } else {
      arg += c;
      in_arg = true;
    }
  }
  if (in_arg) args.push_back(arg);
  std::string words;
  bool alternating = macro.size() == 3;  // .BR, .RI, .IR, .RB
  for (const std::string& a : args) words += (words.empty() || alternating ? "" : " ") + a;
  return words;
}

// The forms of the man page's synopsis: the lines between two .br, set.
std::vector<std::string> man_forms(const std::string& page) {
  std::vector<std::string> forms;
  bool in_synopsis = false;
  std::string form;
  for (const std::string& line : lines_of(page)) {
    if (line.rfind(".SH", 0) == 0) {
      if (in_synopsis && !form.empty()) forms.push_back(form);
      in_synopsis = line == ".SH SYNOPSIS";
      form.clear();
    } else if (in_synopsis && line == ".br") {
      forms.push_back(form);
      form.clear();
    } else if (in_synopsis) {
      form += (form.empty() ? "" : " ") + roff_words(line);
    }
  }
  return forms;
}

TEST(Synopsis, HelpShowsEveryFormOfTheManPage) {
  std::vector<std::string> forms = man_forms(process::read_file(DIDI_SOURCE_DIR "/man/didi.1"));
  std::vector<std::string> shown = help_forms();
  EXPECT_EQ(forms.size(), 3u);
  for (const std::string& form : forms) {
    if (form.find("--help") != std::string::npos) continue;  // the options that run nothing
    EXPECT_NE(std::find(shown.begin(), shown.end(), form), shown.end()) << form;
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
