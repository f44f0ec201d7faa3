// The scenarios once more, under DOSBox with DIDI.COM: the same output, exit
// status and memory as the Linux build gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "process.h"
#include "scenarios.h"

namespace {

using scenarios::Scenario;

// The stretch of memory the DOS helpers load and dump.
constexpr uint32_t region_start = 0x1C000;
constexpr uint32_t region_size = 0x18000;

std::string region_of(const image::Bytes& bytes) {
  return std::string(bytes.begin() + region_start, bytes.begin() + region_start + region_size);
}

std::string dosbox_path() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/games"}) {
    std::string path = std::string(dir) + "/dosbox";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

std::string batch_for(size_t count) {
  std::string bat = "@ECHO OFF\r\n";
  for (size_t i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    bat += "LOADMEM M" + n + ".BIN\r\n";
    bat += "DIDI <K" + n + ".KEY >O" + n + ".TXT\r\n";
    // ERRORLEVEL n holds for every status of n or more: test from the top.
    for (int status = 3; status >= 1; --status) {
      bat += "IF ERRORLEVEL " + std::to_string(status) + " GOTO E" + n + "S" +
             std::to_string(status) + "\r\n";
    }
    bat += "ECHO 0>S" + n + ".TXT\r\nGOTO D" + n + "\r\n";
    for (int status = 3; status >= 1; --status) {
      bat += ":E" + n + "S" + std::to_string(status) + "\r\nECHO " + std::to_string(status) + ">S" +
             n + ".TXT\r\nGOTO D" + n + "\r\n";
    }
    bat += ":D" + n + "\r\nDUMPMEM A" + n + ".BIN\r\n";
  }
  return bat;
}

// Runs every scenario in one start of DOSBox; results stay in the folder.
class DosRun {
 public:
  DosRun() {
    dosbox_ = dosbox_path();
    if (dosbox_.empty()) return;
    const auto& all = scenarios::all();
    for (const char* program : {"DIDI.COM", "LOADMEM.COM", "DUMPMEM.COM"}) {
      std::filesystem::copy_file(std::string(DIDI_DOS_DIR) + "/" + program, dir_.path(program));
    }
    for (size_t i = 0; i < all.size(); ++i) {
      std::string n = std::to_string(i);
      process::write_file(dir_.path("M" + n + ".BIN"), region_of(scenarios::image_before(all[i])));
      process::write_file(dir_.path("K" + n + ".KEY"), all[i].keys);
    }
    process::write_file(dir_.path("RUN.BAT"), batch_for(all.size()));
    process::write_file(dir_.path("dosbox.conf"),
                        "[sdl]\nfullscreen=false\n[dosbox]\nmemsize=16\n[cpu]\ncore=dynamic\n"
                        "cycles=max\n[mixer]\nnosound=true\n[autoexec]\nmount c \"" +
                            dir_.path("") + "\"\nc:\nCALL RUN.BAT\nexit\n");
    result_ = process::run(
        {"/usr/bin/timeout", "120", dosbox_, "-conf", dir_.path("dosbox.conf"), "-noconsole"}, "",
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  }
  bool available() const { return !dosbox_.empty(); }
  const process::Result& result() const { return result_; }
  std::string file(const std::string& name) const { return process::read_file(dir_.path(name)); }

 private:
  process::TempDir dir_;
  std::string dosbox_;
  process::Result result_{};
};

const DosRun& dos_run() {
  static const DosRun run;
  return run;
}

class UnderDosbox : public testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    if (!dos_run().available()) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "dosbox is missing under CI";
      GTEST_SKIP() << "dosbox is not installed: DIDI.COM is not tested";
    }
    ASSERT_EQ(dos_run().result().status, 0) << dos_run().result().err;
  }
};

TEST_P(UnderDosbox, SameAsLinux) {
  const Scenario& s = scenarios::all()[GetParam()];
  std::string n = std::to_string(GetParam());

  process::TempDir dir;
  std::string image = dir.path("memory.img");
  image::Bytes before = scenarios::image_before(s);
  process::write_file(image, std::string(before.begin(), before.end()));
  process::Result linux_run = process::run({DIDI_BINARY}, s.keys, {"DIDI_MEMORY=" + image});
  std::string linux_after = process::read_file(image).substr(region_start, region_size);

  std::string output = dos_run().file("O" + n + ".TXT");
  std::string status = dos_run().file("S" + n + ".TXT");
  std::string memory = dos_run().file("A" + n + ".BIN");
  EXPECT_EQ(output, linux_run.out);
  EXPECT_EQ(output, s.output);
  ASSERT_FALSE(status.empty()) << "no exit status recorded";
  EXPECT_EQ(status[0] - '0', linux_run.status);
  EXPECT_EQ(status[0] - '0', s.status);
  EXPECT_TRUE(memory == linux_after) << "memory differs from the Linux build's";
  EXPECT_TRUE(memory == region_of(scenarios::image_after(s))) << "memory differs from expected";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, UnderDosbox, testing::Range(size_t{0}, scenarios::all().size()),
                         [](const testing::TestParamInfo<size_t>& p) {
                           return scenarios::identifier(scenarios::all()[p.param].name);
                         });

}  // namespace
