// The build's own checks, run as the build runs them, on files of the test's
// own: the core's includes refuse a standard header but <stdint.h> and a
// path into another folder; the DOS equates follow a change to machine.h
// into an existing machine.inc, and leave one that would not change alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "named_cases.h"
#include "process.h"

namespace {

using cases::PrintTo;

// cmake -P script with its -D settings.
process::Result cmake_script(const char* script, const std::vector<std::string>& settings) {
  std::vector<std::string> argv = {DIDI_CMAKE};
  for (const std::string& setting : settings) argv.push_back("-D" + setting);
  argv.push_back("-P");
  argv.push_back(std::string(DIDI_SOURCE_DIR) + "/cmake/" + script);
  return process::run(argv, "");
}

// One #include line in a file of the core, and whether the check takes it.
struct IncludeCase {
  const char* name;
  const char* line;
  const char* fault = nullptr;  // what the check says is wrong; null: taken
};

class CoreIncludes : public testing::TestWithParam<IncludeCase> {};

// A tree of two core folders, core/ and shared/, with headers of their own,
// one in a folder below core/, and one outside them both.
TEST_P(CoreIncludes, TakesOnlyTheCoresOwnHeadersAndStdint) {
  const IncludeCase& c = GetParam();
  process::TempDir root;
  std::filesystem::create_directories(root.path("core/deeper"));
  std::filesystem::create_directories(root.path("shared"));
  for (const char* header : {"core/own.h", "shared/theirs.h", "core/deeper/below.h", "x.h"}) {
    process::write_file(root.path(header), "#pragma once\n");
  }
  process::write_file(root.path("core/file.cpp"),
                      std::string("#include \"own.h\"\n") + c.line + "\nint value;\n");
  process::Result r = cmake_script("core_includes.cmake",
                                   {"ROOT=" + root.path(""), "FILES=core/file.cpp|core/own.h",
                                    "FOLDERS=core|shared", "STAMP=" + root.path("stamp")});
  bool stamped = std::filesystem::exists(root.path("stamp"));
  if (c.fault == nullptr) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(stamped);
  } else {
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("The core includes what is not its own:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("core/file.cpp: ") + c.fault), std::string::npos) << r.err;
    EXPECT_FALSE(stamped);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CoreIncludes,
    testing::Values(IncludeCase{"stdint", "#include <stdint.h>"},
                    IncludeCase{"own_folder", "#include \"own.h\""},
                    IncludeCase{"other_core_folder", "#  include \"theirs.h\""},
                    IncludeCase{"stdio", "#include <stdio.h>", "<stdio.h> is not the core's"},
                    IncludeCase{"stddef", "#include <stddef.h>", "<stddef.h> is not the core's"},
                    IncludeCase{"cstdint", "#include <cstdint>", "<cstdint> is not the core's"},
                    IncludeCase{"parent_folder", "#include \"../x.h\"",
                                "\"../x.h\" is in none of the core's folders"},
                    IncludeCase{"folder_below", "#include \"deeper/below.h\"",
                                "\"deeper/below.h\" is in none of the core's folders"},
                    IncludeCase{"another_folder", "#include \"../shared/theirs.h\"",
                                "\"../shared/theirs.h\" is in none of the core's folders"},
                    IncludeCase{"nowhere", "#include \"none.h\"",
                                "\"none.h\" is in none of the core's folders"}),
    cases::Named());

// A machine.h of the test's own, with one number in it.
std::string machine_header(const std::string& vector) {
  return "// The test's machine.\n"
         "#pragma once\n"
         "#include <stdint.h>\n"
         "\n"
         "namespace machine {\n"
         "\n"
         "// Interrupt vectors.\n"
         "const uint8_t ctrl_c_vector = " +
         vector +
         ";  // the handler\n"
         "\n"
         "}  // namespace machine\n";
}

class DosEquates : public testing::Test {
 protected:
  process::Result make() {
    return cmake_script("dos_equates.cmake", {"HEADER=" + header_, "OUT=" + out_});
  }
  process::TempDir dir_;
  std::string header_ = dir_.path("machine.h"), out_ = dir_.path("machine.inc");
};

TEST_F(DosEquates, FollowAChangeToTheHeader) {
  process::write_file(header_, machine_header("0x23"));
  ASSERT_EQ(make().status, 0);
  const std::string first = process::read_file(out_);
  EXPECT_NE(first.find("CTRL_C_VECTOR           equ     23h     ; the handler\n"),
            std::string::npos)
      << first;
  process::write_file(header_, machine_header("0x1B"));
  ASSERT_EQ(make().status, 0);
  const std::string second = process::read_file(out_);
  EXPECT_NE(second.find("CTRL_C_VECTOR           equ     1Bh     ; the handler\n"),
            std::string::npos)
      << second;
}

// The same equates: the file is not written, so that the assembly is not
// made again.
TEST_F(DosEquates, LeaveAnUnchangedFileAlone) {
  process::write_file(header_, machine_header("0x23"));
  ASSERT_EQ(make().status, 0);
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(out_, long_ago);
  ASSERT_EQ(make().status, 0);
  EXPECT_EQ(std::filesystem::last_write_time(out_), long_ago);
}

}  // namespace
