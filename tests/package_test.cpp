// The packages as a user gets them, read back: the Debian package and the
// .tar.gz that CPack makes of the install tree, and the DOS package that the
// build makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "process.h"
#include "tool_check.h"

namespace {

const std::string version = DIDI_VERSION;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool on_path(const std::string& tool) {
  return process::run({"/bin/sh", "-c", "command -v \"$0\"", tool}, "").status == 0;
}

// Runs a tool found on the PATH.
process::Result run_tool(std::vector<std::string> command) {
  command.insert(command.begin(), "/usr/bin/env");
  return process::run(command, "");
}

// The web page, where the build made one.
#ifdef DIDI_WEB_PAGE
#define DIDI_PAGE_FILE "usr/share/didi/didi.html",
#else
#define DIDI_PAGE_FILE
#endif

// What the Debian package must hold, and nothing else; the .tar.gz the same
// but the Debian-only files.
const std::vector<std::string> installed_files = {
    "usr/bin/didi",
    "usr/bin/didi-image",
    "usr/share/bash-completion/completions/didi",
    "usr/share/bash-completion/completions/didi-image",
    DIDI_PAGE_FILE "usr/share/doc/didi/changelog.gz",
    "usr/share/doc/didi/copyright",
    "usr/share/lintian/overrides/didi",
    "usr/share/man/man1/didi-image.1.gz",
    "usr/share/man/man1/didi.1.gz",
};
const std::vector<std::string> tarball_files = {
    "usr/bin/didi",
    "usr/bin/didi-image",
    "usr/share/bash-completion/completions/didi",
    "usr/share/bash-completion/completions/didi-image",
    DIDI_PAGE_FILE "usr/share/doc/didi/copyright",
    "usr/share/man/man1/didi-image.1.gz",
    "usr/share/man/man1/didi.1.gz",
};

// The files of an archive listing, without folders and leading "./".
std::vector<std::string> files_in_listing(const std::string& listing, size_t path_column) {
  std::vector<std::string> files;
  for (const auto& line : lines_of(listing)) {
    std::istringstream words(line);
    std::string word, path;
    for (size_t i = 0; i <= path_column && words >> word; ++i) path = word;
    if (path.rfind("./", 0) == 0) path = path.substr(2);
    if (!path.empty() && path.back() != '/') files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The Linux packages, made once by CPack into a folder of their own.
class LinuxPackages {
 public:
  LinuxPackages() {
    made_ = process::run(
        {DIDI_CPACK, "--config", DIDI_BINARY_DIR "/CPackConfig.cmake", "-B", dir_.path("")}, "");
  }
  const process::Result& made() const { return made_; }
  std::string deb() const { return dir_.path("didi_" + version + "_amd64.deb"); }
  std::string tarball() const { return dir_.path("didi-" + version + "-linux-x86_64.tar.gz"); }
  std::string path(const std::string& name) const { return dir_.path(name); }

 private:
  process::TempDir dir_;
  process::Result made_{};
};

const LinuxPackages& linux_packages() {
  static const LinuxPackages packages;
  return packages;
}

class DebianPackage : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(on_path("dpkg-deb"), "dpkg-deb is missing: the Debian package is not read back");
    ASSERT_EQ(linux_packages().made().status, 0) << linux_packages().made().out;
  }
  std::string field(const std::string& name) const {
    return run_tool({"dpkg-deb", "-f", linux_packages().deb(), name}).out;
  }
};

TEST_F(DebianPackage, HoldsTheProgramsTheirManPagesAndTheirLicence) {
  process::Result listing = run_tool({"dpkg-deb", "-c", linux_packages().deb()});
  ASSERT_EQ(listing.status, 0) << listing.err;
  EXPECT_EQ(files_in_listing(listing.out, 5), installed_files);
}

TEST_F(DebianPackage, ControlFields) {
  EXPECT_EQ(field("Package"), "didi\n");
  EXPECT_EQ(field("Version"), version + "\n");
  EXPECT_EQ(field("Architecture"), "amd64\n");
  EXPECT_EQ(field("Section"), "utils\n");
  EXPECT_EQ(field("Priority"), "optional\n");
  EXPECT_NE(field("Maintainer").find('@'), std::string::npos);
  // didi is static; didi-image uses the C and C++ libraries, and carries
  // c-ares in itself (its static archive).
  std::string depends = field("Depends");
  EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;
  EXPECT_EQ(depends.find("libc-ares"), std::string::npos) << depends;
  std::vector<std::string> description = lines_of(field("Description"));
  ASSERT_GE(description.size(), 2u) << "a short and a long description";
  EXPECT_LE(description[0].size(), 80u);
  for (size_t i = 1; i < description.size(); ++i) EXPECT_EQ(description[i][0], ' ');
}

// Built as it ships, not even an informational tag: hardened (fortified,
// bound at the start), without the compiler's .comment, and the rest
// overridden with a reason. A build for the sanitizers or the debugger, or
// with a dynamic didi, is held to no error.
TEST_F(DebianPackage, LintianFindsNothing) {
  REQUIRE_TOOL(on_path("lintian"), "lintian is missing: the Debian package is not checked");
#ifdef DIDI_AS_SHIPPED
  std::vector<std::string> command = {"lintian", "-I", "--fail-on", "error,warning,info"};
#else
  std::vector<std::string> command = {"lintian", "--fail-on", "error"};
#endif
  if (geteuid() == 0) command.push_back("--allow-root");
  command.push_back(linux_packages().deb());
  process::Result r = run_tool(command);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
#ifdef DIDI_AS_SHIPPED
  EXPECT_EQ(r.out, "");
#else
  EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
#endif
}

TEST_F(DebianPackage, InstalledProgramsRun) {
  std::string root = linux_packages().path("root");
  ASSERT_EQ(run_tool({"dpkg-deb", "-x", linux_packages().deb(), root}).status, 0);
  process::Result didi = process::run({root + "/usr/bin/didi", "--version"}, "");
  EXPECT_EQ(didi.status, 0);
  EXPECT_EQ(didi.out, "didi " + version + "\n");
  EXPECT_EQ(process::run({root + "/usr/bin/didi-image", "--help"}, "").status, 0);
  process::Result page = run_tool({"gzip", "-dc", root + "/usr/share/man/man1/didi.1.gz"});
  EXPECT_EQ(page.out.rfind(".TH DIDI 1", 0), 0u) << page.out.substr(0, 80);
  EXPECT_NE(page.out.find("\n.I /usr/share/didi/didi.html\n"), std::string::npos);
#ifdef DIDI_WEB_PAGE
  EXPECT_EQ(run_tool({"cmp", DIDI_WEB_PAGE, root + "/usr/share/didi/didi.html"}).status, 0)
      << "the packaged page is not the one the build made";
#endif
}

// cmake --install under a prefix of one's own: didi(1) names the web page
// where it went.
TEST(Install, ManPageNamesThePageUnderThePrefix) {
  process::TempDir prefix;
  process::Result installed = process::run(
      {DIDI_CMAKE, "--install", DIDI_BINARY_DIR, "--prefix", prefix.path("usr/local")}, "");
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  process::Result page =
      run_tool({"gzip", "-dc", prefix.path("usr/local/share/man/man1/didi.1.gz")});
  EXPECT_NE(page.out.find("\n.I " + prefix.path("usr/local/share/didi/didi.html") + "\n"),
            std::string::npos);
}

TEST_F(DebianPackage, TarballHoldsTheSameTreeButDebiansOwn) {
  process::Result listing = run_tool({"tar", "tzf", linux_packages().tarball()});
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::vector<std::string> files;
  for (const auto& path : files_in_listing(listing.out, 0)) {
    // The tarball's tree starts with a folder named after it.
    files.push_back(path.substr(path.find('/') + 1));
  }
  EXPECT_EQ(files, tarball_files);
  process::Result page = process::run(
      {"/bin/sh", "-c", "tar -xzOf \"$0\" --wildcards '*/usr/share/man/man1/didi.1.gz' | gzip -dc",
       linux_packages().tarball()},
      "");
  EXPECT_NE(page.out.find("\n.I /usr/share/didi/didi.html\n"), std::string::npos) << page.err;
}

// cmake --install puts the tarball's tree under any prefix: Debian's own
// files go into the .deb alone.
TEST(Install, LeavesDebiansOwnFilesOut) {
  process::TempDir dir;
  process::Result r =
      process::run({DIDI_CMAKE, "--install", DIDI_BINARY_DIR, "--prefix", dir.path("usr")}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path(""))) {
    if (!entry.is_directory()) {
      files.push_back(entry.path().lexically_relative(dir.path("")).string());
    }
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, tarball_files);
}

#ifdef DIDI_DOS_PACKAGE

// The DOS package, unpacked as a user unpacks it.
class DosPackage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(process::run({DIDI_CMAKE, "-E", "chdir", dir_.path(""), DIDI_CMAKE, "-E", "tar", "xf",
                            DIDI_DOS_PACKAGE},
                           "")
                  .status,
              0);
  }
  std::string file(const std::string& name) const { return process::read_file(dir_.path(name)); }
  process::TempDir dir_;
};

const std::vector<std::string> dos_files = {"APPINFO/DIDI.LSM", "BIN/DIDI.COM", "DOC/DIDI/DIDI.TXT",
                                            "DOC/DIDI/LICENSE.TXT", "SOURCE/DIDI/SOURCES.ZIP"};

bool is_8_3(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto dos_characters = [](const std::string& part) {
    return std::all_of(part.begin(), part.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
  };
  return !base.empty() && base.size() <= 8 && extension.size() <= 3 && dos_characters(base) &&
         dos_characters(extension);
}

TEST_F(DosPackage, FreeDosLayoutWithShortNames) {
  process::Result listing = process::run({DIDI_CMAKE, "-E", "tar", "tf", DIDI_DOS_PACKAGE}, "");
  std::vector<std::string> names = lines_of(listing.out);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, dos_files);
  for (const auto& path : names) {
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) EXPECT_TRUE(is_8_3(part)) << path;
  }
}

TEST_F(DosPackage, HoldsTheProgramTheBuildMade) {
  EXPECT_TRUE(file("BIN/DIDI.COM") == process::read_file(DIDI_DOS_DIR "/DIDI.COM"));
}

// Named by the package id, as FreeDOS's package tools expect.
TEST_F(DosPackage, IsNamedByItsId) {
  std::string path = DIDI_DOS_PACKAGE;
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "DIDI.ZIP");
}

// DOS text: CR LF line ends, printable ASCII, at most 79 columns.
void expect_dos_text(const std::string& text, const std::string& name) {
  ASSERT_FALSE(text.empty()) << name;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
  size_t start = 0, line = 1;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++line) {
    ASSERT_TRUE(end > start && text[end - 1] == '\r') << name << " line " << line;
    std::string content = text.substr(start, end - 1 - start);
    EXPECT_LE(content.size(), 79u) << name << " line " << line;
    for (char c : content) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name << " line " << line;
  }
  EXPECT_EQ(start, text.size()) << name << " ends inside a line";
}

TEST_F(DosPackage, TextsAreDosText) {
  for (const char* name : {"DOC/DIDI/DIDI.TXT", "DOC/DIDI/LICENSE.TXT", "APPINFO/DIDI.LSM"}) {
    expect_dos_text(file(name), name);
  }
  EXPECT_NE(file("DOC/DIDI/LICENSE.TXT").find("Copyright (c) 2026 the didi authors"),
            std::string::npos);
  EXPECT_NE(file("DOC/DIDI/LICENSE.TXT").find("Open Watcom"), std::string::npos);
}

// The sources, unpacked into a folder of their own.
class DosSources : public DosPackage {
 protected:
  void SetUp() override {
    DosPackage::SetUp();
    ASSERT_EQ(process::run({DIDI_CMAKE, "-E", "make_directory", sources_}, "").status, 0);
    ASSERT_EQ(process::run({DIDI_CMAKE, "-E", "chdir", sources_, DIDI_CMAKE, "-E", "tar", "xf",
                            dir_.path("SOURCE/DIDI/SOURCES.ZIP")},
                           "")
                  .status,
              0);
  }
  std::string source(const std::string& name) const {
    return process::read_file(sources_ + "/" + name);
  }
  std::string sources_ = dir_.path("sources");
};

// Every file the build gives DIDI.COM's sources, and nothing else, with the
// licence and how to build them, each with an 8.3 name.
TEST_F(DosSources, AreWhatTheBuildNames) {
  std::vector<std::string> named, held;
  std::stringstream list(DIDI_DOS_SOURCES);
  for (std::string name; std::getline(list, name, '|');) named.push_back(name);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sources_)) {
    if (entry.is_regular_file()) held.push_back(entry.path().lexically_relative(sources_).string());
  }
  std::sort(named.begin(), named.end());
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, named);
  // DOS takes every part of their paths as it stands, in either case.
  for (const auto& path : held) {
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
      std::transform(part.begin(), part.end(), part.begin(), ::toupper);
      EXPECT_TRUE(is_8_3(part)) << path << " is not an 8.3 name";
    }
  }
  for (const char* text : {"BUILD.TXT", "makefile"}) expect_dos_text(source(text), text);
  EXPECT_NE(source("LICENSE.TXT").find("MIT"), std::string::npos);
}

// Built as BUILD.TXT says, with Open Watcom's wmake, they make the very
// DIDI.COM of the package.
TEST_F(DosSources, BuildTheSameProgram) {
  process::Result r =
      process::run({"/bin/sh", "-c", "cd \"$0\" && PATH=\"$1/binl64:$PATH\" WATCOM=\"$1\" wmake -h",
                    sources_, DIDI_WATCOM},
                   "");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(source("DIDI.COM") == file("BIN/DIDI.COM")) << "DIDI.COM differs";
}

TEST_F(DosPackage, LsmEntry) {
  std::vector<std::string> lines = lines_of(file("APPINFO/DIDI.LSM"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "Begin3\r");
  EXPECT_EQ(lines.back(), "End\r");
  std::map<std::string, std::string> fields;
  for (const auto& line : lines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || line[0] == ' ') continue;
    size_t value = line.find_first_not_of(' ', colon + 1);
    fields[line.substr(0, colon)] = line.substr(value, line.size() - 1 - value);
  }
  for (const char* name : {"Title", "Version", "Entered-date", "Description", "Summary", "Keywords",
                           "Author", "Maintained-by", "Platforms", "Copying-policy"}) {
    EXPECT_FALSE(fields[name].empty()) << name;
  }
  EXPECT_EQ(fields["Version"], version);
  EXPECT_EQ(fields["Platforms"], "DOS");
  EXPECT_EQ(fields["Copying-policy"], "MIT");
}

#endif

}  // namespace

namespace {

// The man pages have the sections a reader looks for, and mandoc finds
// nothing to say about them, not even about style.
struct ManPage {
  const char* name;
  std::vector<std::string> sections;
};

class ManPages : public testing::TestWithParam<ManPage> {};

TEST_P(ManPages, HaveTheUsualSectionsAndLintClean) {
  std::string page = std::string(DIDI_MAN_DIR) + "/" + GetParam().name;
  std::vector<std::string> found;
  for (const auto& line : lines_of(process::read_file(page))) {
    if (line.rfind(".SH ", 0) == 0) found.push_back(line.substr(4));
  }
  EXPECT_EQ(found, GetParam().sections);
  REQUIRE_TOOL(on_path("mandoc"), "mandoc is missing: the man pages are not linted");
  process::Result lint = run_tool({"mandoc", "-T", "lint", "-W", "style", page});
  EXPECT_EQ(lint.status, 0);
  EXPECT_EQ(lint.out + lint.err, "");
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPages,
                         testing::Values(ManPage{"didi.1",
                                                 {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                                  "EXIT STATUS", "ENVIRONMENT", "FILES", "NOTES",
                                                  "EXAMPLES", "SEE ALSO"}},
                                         ManPage{"didi-image.1",
                                                 {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                                  "EXIT STATUS", "EXAMPLES", "SEE ALSO"}}),
                         [](const testing::TestParamInfo<ManPage>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
