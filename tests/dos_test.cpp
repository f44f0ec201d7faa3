// The scenarios once more, under DOSBox with DIDI.COM: the same output, exit
// status and memory as the Linux build gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "dos_region.h"
#include "named_cases.h"
#include "process.h"
#include "scenarios.h"
#include "tool_check.h"

namespace {

using scenarios::Scenario;

std::string dosbox_path() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/games"}) {
    std::string path = std::string(dir) + "/dosbox";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Batch lines that run one scenario: load its memory, run the command with
// its output in O<tag>.TXT, record the exit status in S<tag>.TXT and dump the
// memory to A<tag>.BIN.
std::string run_lines(const std::string& n, const std::string& tag, const std::string& command) {
  std::string bat = "LOADMEM M" + n + ".BIN\r\n" + command + " >O" + tag + ".TXT\r\n";
  // ERRORLEVEL n holds for every status of n or more: test from the top.
  for (int status = 3; status >= 1; --status) {
    bat += "IF ERRORLEVEL " + std::to_string(status) + " GOTO E" + tag + "S" +
           std::to_string(status) + "\r\n";
  }
  bat += "ECHO 0>S" + tag + ".TXT\r\nGOTO D" + tag + "\r\n";
  for (int status = 3; status >= 1; --status) {
    bat += ":E" + tag + "S" + std::to_string(status) + "\r\nECHO " + std::to_string(status) + ">S" +
           tag + ".TXT\r\nGOTO D" + tag + "\r\n";
  }
  return bat + ":D" + tag + "\r\nDUMPMEM A" + tag + ".BIN\r\n";
}

// Keystrokes in a key script: an extended key is one keystroke of two codes.
size_t keystrokes(const std::string& keys) {
  size_t count = 0;
  for (size_t i = 0; i < keys.size(); ++i, ++count) i += keys[i] == '\0';
  return count;
}

// Scenarios that can also be typed at the console: their keys fit in the
// BIOS keyboard buffer, and they do not depend on key input running out.
bool typable(const Scenario& s) {
  return !s.keys_run_out && keystrokes(s.keys) <= 15;
}

std::vector<size_t> typable_scenarios() {
  std::vector<size_t> list;
  for (size_t i = 0; i < scenarios::all().size(); ++i) {
    if (typable(scenarios::all()[i])) list.push_back(i);
  }
  return list;
}

// The keys as KEYS types them: Ctrl-C is the keystroke 2E03h, as the
// keyboard gives it, not just the character 03h.
std::string typed(const std::string& keys) {
  std::string codes;
  for (char c : keys) codes += c == '\x03' ? std::string("\0\0\x03\x2E", 4) : std::string(1, c);
  return codes;
}

size_t scenario_named(const char* name) {
  for (size_t i = 0; i < scenarios::all().size(); ++i) {
    if (std::string(scenarios::all()[i].name) == name) return i;
  }
  throw std::runtime_error(std::string("no scenario ") + name);
}

// Runs that only DOS has: a scenario's memory and keys with another command.
struct DosOnlyRun {
  const char* tag;
  const char* scenario;
  std::string command;
};

// Standard input from NUL, which has no keys.
const DosOnlyRun nul_run = {"NUL", "no keys at all", "DIDI <NUL"};

// The keys as a PC keyboard types them, as the session in docs/dos.md does: small
// letters and Enter, which the keyboard gives as 0Dh with the scan code 1Ch;
// the o of hello is the digit key 9 in letter mode, and the m in the size is
// ignored in digit mode. Fifteen keystrokes, as many as the BIOS buffer holds.
const DosOnlyRun pc_run = {"PC", "saves a string", "KEYS PC.KEY\r\nDIDI"};
const std::string pc_enter("\0\0\r\x1c", 4);
const std::string pc_keys = "hello" + pc_enter + "2m00" + pc_enter + "hi" + pc_enter + "x";

// LOADFIX loads the program higher: at 64 KiB below the scanned stretch, at
// 104 across its start, at 112 and 128 inside it, at 134 across its end.
// The name typed is then in the stretch too, in the program's own memory,
// and must not be found there.
const int loadfix_kib[] = {64, 104, 112, 128, 134};

// Each scenario with its keys redirected from a file (tag n), the typable
// ones once more with their keys typed into the console (tag Cn), then the
// runs that only DOS has (tags NUL and Lkib).
std::string batch_for(const std::vector<Scenario>& all) {
  std::string bat = "@ECHO OFF\r\n";
  for (size_t i = 0; i < all.size(); ++i) {
    std::string n = std::to_string(i);
    bat += run_lines(n, n, "DIDI <K" + n + ".KEY");
    if (typable(all[i])) bat += run_lines(n, "C" + n, "KEYS T" + n + ".KEY\r\nDIDI");
  }
  for (const DosOnlyRun& run : {nul_run, pc_run}) {
    bat += run_lines(std::to_string(scenario_named(run.scenario)), run.tag, run.command);
  }
  std::string not_found = std::to_string(scenario_named("name not found"));
  for (int kib : loadfix_kib) {
    std::string k = std::to_string(kib);
    bat += run_lines(not_found, "L" + k, "LOADFIX -" + k + " DIDI <K" + not_found + ".KEY");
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
    for (const char* program : {"DIDI.COM", "LOADMEM.COM", "DUMPMEM.COM", "KEYS.COM"}) {
      std::filesystem::copy_file(std::string(DIDI_DOS_DIR) + "/" + program, dir_.path(program));
    }
    for (size_t i = 0; i < all.size(); ++i) {
      std::string n = std::to_string(i);
      process::write_file(dir_.path("M" + n + ".BIN"),
                          dos_region::of(scenarios::image_before(all[i])));
      process::write_file(dir_.path("K" + n + ".KEY"), all[i].keys);
      process::write_file(dir_.path("T" + n + ".KEY"), typed(all[i].keys));
    }
    process::write_file(dir_.path("PC.KEY"), pc_keys);
    process::write_file(dir_.path("RUN.BAT"), batch_for(all));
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

class Dosbox : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(dos_run().available(), "dosbox is not installed: DIDI.COM is not run under DOS");
    ASSERT_EQ(dos_run().result().status, 0) << dos_run().result().err;
  }
};

class UnderDosbox : public Dosbox, public testing::WithParamInterface<size_t> {};

void expect_same_as_linux(const Scenario& s, const std::string& tag) {
  dos_region::LinuxRun on_linux =
      dos_region::on_linux(DIDI_BINARY, scenarios::image_before(s), s.keys);
  const process::Result& linux_run = on_linux.run;
  const std::string& linux_after = on_linux.after;
  std::string output = dos_run().file("O" + tag + ".TXT");
  std::string status = dos_run().file("S" + tag + ".TXT");
  std::string memory = dos_run().file("A" + tag + ".BIN");
  EXPECT_EQ(output, linux_run.out);
  EXPECT_EQ(output, s.output);
  ASSERT_FALSE(status.empty()) << "no exit status recorded";
  EXPECT_EQ(status[0] - '0', linux_run.status);
  EXPECT_EQ(status[0] - '0', s.status);
  EXPECT_TRUE(memory == linux_after) << "memory differs from the Linux build's";
  EXPECT_TRUE(memory == dos_region::of(scenarios::image_after(s)))
      << "memory differs from expected";
}

TEST_P(UnderDosbox, SameAsLinux) {
  expect_same_as_linux(scenarios::all()[GetParam()], std::to_string(GetParam()));
}

// The keys come through DOS's console input instead of a redirected file.
class TypedUnderDosbox : public UnderDosbox {};

TEST_P(TypedUnderDosbox, SameAsLinux) {
  expect_same_as_linux(scenarios::all()[GetParam()], "C" + std::to_string(GetParam()));
}

TEST_F(Dosbox, NulGivesNoKeys) {
  expect_same_as_linux(scenarios::all()[scenario_named(nul_run.scenario)], nul_run.tag);
}

TEST_F(Dosbox, TypedOnAPcKeyboard) {
  expect_same_as_linux(scenarios::all()[scenario_named(pc_run.scenario)], pc_run.tag);
}

class LoadedHigher : public Dosbox, public testing::WithParamInterface<int> {};

TEST_P(LoadedHigher, NeverFindsItsOwnCopyOfTheName) {
  const Scenario& s = scenarios::all()[scenario_named("name not found")];
  std::string k = std::to_string(GetParam());
  // LOADFIX says what it allocates and frees on standard output as well; it
  // does not hand on the program's exit status.
  EXPECT_EQ(dos_run().file("OL" + k + ".TXT"),
            k + " kb allocated.\r\n" + s.output + k + " kb freed.\r\n");
}

INSTANTIATE_TEST_SUITE_P(Kib, LoadedHigher, testing::ValuesIn(loadfix_kib));

INSTANTIATE_TEST_SUITE_P(Scenarios, TypedUnderDosbox, testing::ValuesIn(typable_scenarios()),
                         cases::ScenarioNamed());

INSTANTIATE_TEST_SUITE_P(Scenarios, UnderDosbox, testing::Range(size_t{0}, scenarios::all().size()),
                         cases::ScenarioNamed());

}  // namespace
