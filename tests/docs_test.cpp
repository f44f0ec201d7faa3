// The README stays a newcomer's first page, at most 200 lines, and every
// byte count the docs give for DIDI.COM, the page and its modules is the
// build's own: a change that makes them grow or shrink fails here until the
// docs say so.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "named_cases.h"
#include "process.h"

namespace {

using cases::PrintTo;

const size_t readme_lines_at_most = 200;

TEST(Readme, IsAtMost200Lines) {
  std::string text = process::read_file(DIDI_SOURCE_DIR "/README.md");
  ASSERT_FALSE(text.empty());
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_LE(lines, readme_lines_at_most);
}

// The README's picture of the page is there, a PNG (scripts/page_picture.py
// makes it from the built page).
TEST(Readme, ShowsThePictureOfThePage) {
  std::string readme = process::read_file(DIDI_SOURCE_DIR "/README.md");
  EXPECT_NE(readme.find("](docs/page.png)"), std::string::npos);
  std::string picture = process::read_file(DIDI_SOURCE_DIR "/docs/page.png");
  EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// What a count measures: a built file's size, or the memory DIDI.COM takes
// with its stack (the link map's DGROUP).
enum class Measure { file_size, dos_memory };

struct CountCase {
  const char* name;
  const char* doc;     // from the source tree
  std::string before;  // the words just before the count
  const char* built;   // the file, from the build's folder
  Measure measure;
};

// 4084 as 4,084, as the docs write a count.
std::string with_commas(uintmax_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The "Group ... Size" row of an Open Watcom map, "DGROUP  0000:0000
// 0000192a": its last word, in hex; 0 when there is none.
uintmax_t dgroup_size(const std::string& map) {
  size_t row = map.find("\nDGROUP ");
  if (row == std::string::npos) return 0;
  std::istringstream words(map.substr(row + 1, map.find('\n', row + 1) - row - 1));
  std::string group, address, size;
  if (!(words >> group >> address >> size)) return 0;
  return std::stoull(size, nullptr, 16);
}

bool is_dos(const char* built) {
  return std::string(built).rfind("dos/", 0) == 0;
}

bool part_built(const char* built) {
#ifdef DIDI_DOS_BUILT
  if (is_dos(built)) return true;
#endif
#ifdef DIDI_WEB_BUILT
  if (!is_dos(built)) return true;
#endif
  return false;
}

class ByteCount : public testing::TestWithParam<CountCase> {};

TEST_P(ByteCount, IsTheBuildsOwn) {
  const CountCase& c = GetParam();
  // A part the build leaves out (-DDIDI_DOS=OFF, as the sanitizer build
  // does, or a missing toolchain, which dos_toolchain and web_toolchain
  // report) has no count to check.
  if (!part_built(c.built)) {
    GTEST_SKIP() << "SKIPPED: no " << c.built
                 << " in this build: its count in the docs is not checked";
  }
  std::string path = std::string(DIDI_BINARY_DIR) + "/" + c.built;
  uintmax_t count = c.measure == Measure::file_size ? std::filesystem::file_size(path)
                                                    : dgroup_size(process::read_file(path));
  ASSERT_GT(count, 0u) << path;
  std::string doc = process::read_file(std::string(DIDI_SOURCE_DIR) + "/" + c.doc);
  size_t at = doc.find(c.before);
  ASSERT_NE(at, std::string::npos) << c.doc << " no longer says \"" << c.before << "\"";
  std::string said = doc.substr(at + c.before.size(), 12);
  std::string expected = with_commas(count) + " bytes";
  EXPECT_EQ(said.substr(0, expected.size()), expected)
      << c.doc << " says \"" << c.before << said << "\": the build's " << c.built << " gives "
      << expected;
}

INSTANTIATE_TEST_SUITE_P(
    Docs, ByteCount,
    testing::Values(CountCase{"dos_file", "docs/dos.md", "and ends. It is ", "dos/DIDI.COM",
                              Measure::file_size},
                    CountCase{"dos_memory", "docs/dos.md", "bytes, and uses ", "dos/DIDI.map",
                              Measure::dos_memory},
                    CountCase{"dos_memory_kept", "docs/dos.md",
                              "keeps only the memory it uses (the ", "dos/DIDI.map",
                              Measure::dos_memory},
                    CountCase{"page_file", "docs/page.md", "It is one file of ", "web/didi.html",
                              Measure::file_size},
                    CountCase{"page_figures", "docs/performance.md", "style, script) | ",
                              "web/didi.html", Measure::file_size},
                    CountCase{"dialogue_module", "docs/performance.md", "accessors, Asyncify) | ",
                              "web/didi.wasm", Measure::file_size},
                    CountCase{"map_module", "docs/performance.md", "the C++ library it needs) | ",
                              "web/map.wasm", Measure::file_size}),
    cases::Named());

}  // namespace
