// DIDI.COM on an emulated CPU that serves DOS and the BIOS itself: each
// scenario gives the output, status and memory expected, no instruction
// outside the 8086's set is executed, the program never finds itself in
// memory, and a failure to write its output never ends in a false success.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "dos_region.h"
#include "hello_file.h"
#include "keypad_keys.h"
#include "named_cases.h"
#include "process.h"
#include "scenarios.h"
#include "tool_check.h"

namespace {

using cases::PrintTo;

using namespace std::string_literals;
using scenarios::Scenario;

constexpr int emulation_fault = 125;
constexpr int aborted_by_dos = 124;  // the emulator's status when DOS ended the program

struct Emulated {
  process::Result run;  // out and err are the program's, status its exit status
  std::string memory;   // linear 0x1C000.. after the run
  std::string events;   // what it asked of DOS and the BIOS, a line each
};

// Unless handlers is false, the program must have installed its Ctrl-C and
// critical error handlers by its end.
Emulated emulate(const image::Bytes& memory, const std::string& keys,
                 const std::vector<std::string>& options, bool handlers = true) {
  process::TempDir dir;
  process::write_file(dir.path("memory.bin"), dos_region::of(memory));
  process::write_file(dir.path("keys"), keys);
  std::vector<std::string> argv = {DIDI_PYTHON,
                                   DIDI_EMULATOR,
                                   DIDI_DOS_DIR "/DIDI.COM",
                                   "--memory",
                                   dir.path("memory.bin"),
                                   "--keys",
                                   dir.path("keys"),
                                   "--out",
                                   dir.path("out"),
                                   "--err",
                                   dir.path("err"),
                                   "--dump",
                                   dir.path("after.bin"),
                                   "--events",
                                   dir.path("events")};
  if (handlers) argv.push_back("--handlers");
  argv.insert(argv.end(), options.begin(), options.end());
  Emulated e;
  e.run = process::run(argv, "");
  EXPECT_NE(e.run.status, emulation_fault) << e.run.err;
  e.run.out = process::read_file(dir.path("out"));
  e.run.err = process::read_file(dir.path("err"));
  e.memory = process::read_file(dir.path("after.bin"));
  e.events = process::read_file(dir.path("events"));
  return e;
}

class Emulator : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(std::string(DIDI_PYTHON) != "",
                 "python3 with unicorn is missing: "
                 "DIDI.COM is not run on an emulated 8086");
  }
};

class EmulatedScenario : public Emulator, public testing::WithParamInterface<size_t> {};

void expect_scenario(const Scenario& s, const std::vector<std::string>& options) {
  Emulated e = emulate(scenarios::image_before(s), s.keys, options);
  EXPECT_EQ(e.run.out, s.output);
  EXPECT_EQ(e.run.status, s.status);
  EXPECT_TRUE(e.memory == dos_region::of(scenarios::image_after(s))) << "memory differs";
}

TEST_P(EmulatedScenario, KeysRedirected) {
  expect_scenario(scenarios::all()[GetParam()], {});
}

// A console never runs out of keys: only the scenarios that end by
// themselves can be typed.
class TypedScenario : public EmulatedScenario {};

TEST_P(TypedScenario, KeysTyped) {
  expect_scenario(scenarios::all()[GetParam()], {"--console"});
}

std::vector<size_t> typable_scenarios() {
  std::vector<size_t> list;
  for (size_t i = 0; i < scenarios::all().size(); ++i) {
    if (!scenarios::all()[i].keys_run_out) list.push_back(i);
  }
  return list;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EmulatedScenario,
                         testing::Range(size_t{0}, scenarios::all().size()),
                         cases::ScenarioNamed());
INSTANTIATE_TEST_SUITE_P(Scenarios, TypedScenario, testing::ValuesIn(typable_scenarios()),
                         cases::ScenarioNamed());

// The check itself: a program of one instruction and an exit.
struct InstructionCase {
  const char* name;
  std::string code;
  bool on_8086;
};

class InstructionCheck : public Emulator, public testing::WithParamInterface<InstructionCase> {};

TEST_P(InstructionCheck, TellsTheEightySixFromLater) {
  process::TempDir dir;
  process::write_file(dir.path("T.COM"), GetParam().code + "\xB8\x00\x4C\xCD\x21"s);
  process::Result r = process::run({DIDI_PYTHON, DIDI_EMULATOR, dir.path("T.COM")}, "");
  EXPECT_EQ(r.status, GetParam().on_8086 ? 0 : emulation_fault) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, InstructionCheck,
    testing::Values(InstructionCase{"shift_by_cl", "\xB1\x04\xD3\xE0"s, true},
                    InstructionCase{"rep_prefix_scasb", "\xF3\xAE"s, true},
                    InstructionCase{"segment_override", "\x26\x8A\x07"s, true},
                    InstructionCase{"shift_by_immediate", "\xC1\xE0\x04"s, false},
                    InstructionCase{"push_immediate", "\x6A\x01\x58"s, false},
                    InstructionCase{"operand_size", "\x66\x31\xC0"s, false},
                    InstructionCase{"fs_override", "\x64\x8A\x07"s, false},
                    InstructionCase{"override_then_fs", "\x2E\x64\x8A\x07"s, false},
                    InstructionCase{"two_byte_opcode", "\x0F\xB6\xC0"s, false},
                    InstructionCase{"enter", "\xC8\x00\x00\x00\xC9"s, false}),
    cases::Named());

using keypad::enter;
using keypad::shift;
const std::string hello_keys = "HELL9" + enter + "200" + enter + "HI" + enter + "x";

image::Bytes memory_with(const std::vector<image::MemoryFile>& files) {
  Scenario s{"", files, "", "", 0, {}};
  return scenarios::image_before(s);
}

// Loaded inside the scanned stretch, the program's own copy of the name lies
// in it too; the scan must pass over it.
struct OwnMemoryCase {
  const char* name;
  const char* psp;
  std::vector<image::MemoryFile> files;
  std::string keys;
  const char* last_line;
  int status;
};

class ProgramInTheWindow : public Emulator, public testing::WithParamInterface<OwnMemoryCase> {};

TEST_P(ProgramInTheWindow, NeverFindsItself) {
  const OwnMemoryCase& c = GetParam();
  Emulated e = emulate(memory_with(c.files), c.keys, {"--psp", c.psp});
  EXPECT_NE(e.run.out.find(c.last_line), std::string::npos) << e.run.out;
  EXPECT_EQ(e.run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, ProgramInTheWindow,
    testing::Values(
        OwnMemoryCase{"no_file", "0x1E00", {}, hello_keys, "File not found.\r\n", 1},
        OwnMemoryCase{
            "file_after_it", "0x1E00", {{0x22010, 200, "HELLO"}}, hello_keys, "Done.\r\n", 0},
        OwnMemoryCase{"file_before_it", "0x2000", {hello_image::file}, hello_keys, "Done.\r\n", 0},
        OwnMemoryCase{"at_the_window_end", "0x2380", {}, hello_keys, "File not found.\r\n", 1},
        // DI is in the name DOS gives the program's block and in its path.
        OwnMemoryCase{"its_block_name_and_path",
                      "0x1D00",
                      {{0x22650, 200, "DIX"}},
                      "DI" + enter + "200" + enter + "HI" + enter + "x",
                      "Done.\r\n",
                      0}),
    cases::Named());

// The scan finds what the Linux build's finds however the name's bytes lie
// about: a skip search that steps over a name, or takes a near match, does
// so only through a slip. The stretch is filled with filler, then the files
// are laid over it.
struct ScanCase {
  const char* name;
  std::string filler;
  std::vector<image::MemoryFile> files;
  std::string typed;  // the name as the keypad types it
  std::string size;
};

class SkipSearch : public Emulator, public testing::WithParamInterface<ScanCase> {};

image::Bytes filled(const ScanCase& c) {
  image::Bytes bytes(scenarios::image_size, 0);
  for (uint32_t at = didi::format::scan_start; !c.filler.empty() && at < didi::format::scan_end;
       ++at)
    bytes[at] = static_cast<uint8_t>(c.filler[(at - didi::format::scan_start) % c.filler.size()]);
  for (const auto& file : c.files) image::lay_memory_file(bytes, file);
  return bytes;
}

TEST_P(SkipSearch, FindsWhatTheLinuxBuildFinds) {
  const ScanCase& c = GetParam();
  image::Bytes before = filled(c);
  std::string keys = c.typed + enter + c.size + enter + "HI" + enter + "x";
  Emulated e = emulate(before, keys, {});
  dos_region::LinuxRun on_linux = dos_region::on_linux(DIDI_BINARY, before, keys);
  EXPECT_EQ(e.run.out, on_linux.run.out);
  EXPECT_EQ(e.run.status, on_linux.run.status);
  EXPECT_TRUE(e.memory == on_linux.after) << "memory differs from the Linux build's";
}

// Bytes of a few letters, from a fixed seed: near matches everywhere.
std::string letters(const char* alphabet, unsigned seed) {
  std::string bytes(4093, ' ');  // not a divisor of a window's 1024
  for (char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = alphabet[(seed >> 16) % std::strlen(alphabet)];
  }
  return bytes;
}

constexpr uint32_t window_2 = didi::format::scan_start + 2 * didi::format::window_bytes;

INSTANTIATE_TEST_SUITE_P(
    Memories, SkipSearch,
    testing::Values(
        ScanCase{"every_byte_its_last_letter", "L", {{0x1F000, 200, "HELL"}}, "HELL", "200"},
        ScanCase{"every_byte_its_first_letter", "H", {{0x1F000, 200, "HELL"}}, "HELL", "200"},
        ScanCase{"periodic_near_matches", "HAHAHAHAX", {{0x20123, 300, "HAHAHA"}}, "HAHAHA", "300"},
        ScanCase{"one_letter_first_of_many", "JJJJA", {}, "A", "200"},
        ScanCase{
            "eight_letters", "ABCDEFGABCDEFGHX", {{0x21001, 400, "ABCDEFGH"}}, "ABCDEFGH", "400"},
        ScanCase{"across_a_window_end", "", {{window_2 - 2, 200, "HELL9"}}, "HELL9", "200"},
        ScanCase{"at_a_window_start", "", {{window_2, 200, "HELL9"}}, "HELL9", "200"},
        ScanCase{"near_match_across_a_window_end",
                 "",
                 {{window_2 - 3, 200, "HELLX"}, {window_2 + 500, 200, "HELL9"}},
                 "HELL9",
                 "200"},
        ScanCase{"in_the_last_window", "", {{0x23B00, 200, "HELL9"}}, "HELL9", "200"},
        ScanCase{"near_the_stretch_end", "", {{0x23BFE, 200, "HELL9"}}, "HELL9", "200"},
        ScanCase{"random_letters", letters("HEL", 1), {{0x22222, 200, "HELL"}}, "HELL", "200"},
        ScanCase{
            "random_letters_again", letters("HELO", 7), {{0x1C9AB, 200, "HELL9"}}, "HELL9", "200"},
        ScanCase{"random_letters_not_found", letters("EHL", 3), {}, "HELL", "200"}),
    cases::Named());

// Keys from a character device that is not the console go through handle 0,
// and their end ends the run.
struct DeviceCase {
  const char* name;
  const char* info;
  std::string keys;
  int status;
  const char* last_line;
};

class KeysFromDevice : public Emulator, public testing::WithParamInterface<DeviceCase> {};

TEST_P(KeysFromDevice, ReadThroughTheHandle) {
  const DeviceCase& c = GetParam();
  Emulated e = emulate(memory_with({hello_image::file}), c.keys, {"--stdin-info", c.info});
  EXPECT_EQ(e.run.status, c.status);
  std::string out = e.run.out;
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), strlen(c.last_line))), c.last_line);
}

INSTANTIATE_TEST_SUITE_P(Devices, KeysFromDevice,
                         testing::Values(DeviceCase{"nul", "0x8084", hello_keys, 2,
                                                    scenarios::name_prompt.c_str()},
                                         DeviceCase{"aux", "0x80C0", hello_keys, 0, "Done.\r\n"},
                                         DeviceCase{"aux_runs_out", "0x80C0", "HE", 2, "HE"}),
                         cases::Named());

// Standard output that cannot be written: before the copy the run fails with
// memory untouched, after it the run has succeeded and says what was lost.
struct OutputCase {
  const char* name;
  std::vector<std::string> options;
  int status;
  const char* error;
  bool saved;
};

class OutputFails : public Emulator, public testing::WithParamInterface<OutputCase> {};

const image::MemoryFile& hello = hello_image::file;
const std::string before_done_redirected =  // what is shown before "Done."
    scenarios::asked("HELLO", "200") + scenarios::address(7264, 98) + scenarios::string_prompt +
    "HI\r\n";

TEST_P(OutputFails, NoFalseSuccess) {
  const OutputCase& c = GetParam();
  image::Bytes before = memory_with({hello});
  Emulated e = emulate(before, hello_keys, c.options);
  EXPECT_EQ(e.run.status, c.status);
  EXPECT_EQ(e.run.err, c.error);
  image::Bytes after = before;
  std::string saved("HI\0", 3);
  if (c.saved) std::copy(saved.begin(), saved.end(), after.begin() + hello.data_start());
  EXPECT_TRUE(e.memory == dos_region::of(after)) << "memory differs";
}

const char* const cannot_write = "didi: cannot write to standard output\r\n";
const char* const saved_but = "didi: the string was saved, but not all output could be written\r\n";
const std::string room_before_done = std::to_string(before_done_redirected.size());

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFails,
    testing::Values(
        OutputCase{"write_protected", {"--write-protected"}, 2, cannot_write, false},
        OutputCase{"full_before_the_copy", {"--disk-room", "100"}, 2, cannot_write, false},
        OutputCase{"full_at_done", {"--disk-room", room_before_done}, 0, saved_but, true},
        OutputCase{"room_for_all", {"--disk-room", "1000"}, 0, "", true},
        // DOS 2 cannot fail a call: the handler ignores the error, and the
        // program must see that it happened.
        OutputCase{"write_protected_dos_2",
                   {"--dos-version", "2.11", "--write-protected"},
                   2,
                   cannot_write,
                   false},
        // Where DOS allows no "fail", the handler ignores the error and the
        // program sees that it happened; where it allows neither, DOS ends
        // the program, which puts back the Ctrl-Break vector first (the
        // emulator checks it).
        OutputCase{"write_protected_fail_not_allowed",
                   {"--write-protected", "--critical-allows", "0x32"},
                   2,
                   cannot_write,
                   false},
        OutputCase{"write_protected_neither_allowed",
                   {"--write-protected", "--critical-allows", "0x12"},
                   aborted_by_dos,
                   "",
                   false},
        // DIDI /? meets the same: on DOS 2 only the flag tells, and where DOS
        // ends the program no Ctrl-Break vector was taken to put back.
        OutputCase{"usage_write_protected_dos_2",
                   {"--tail", " /?", "--dos-version", "2.11", "--write-protected"},
                   2,
                   "",
                   false},
        OutputCase{"usage_write_protected_neither_allowed",
                   {"--tail", " /?", "--write-protected", "--critical-allows", "0x12"},
                   aborted_by_dos,
                   "",
                   false},
        // The writes only reach DOS's buffers; putting them on the disk fails
        // (AH=68h, or closing a second handle before DOS 3.3).
        OutputCase{"buffered_write_protected", {"--lazy-write-protected"}, 2, cannot_write, false},
        OutputCase{"buffered_write_protected_dos_3",
                   {"--dos-version", "3.0", "--lazy-write-protected"},
                   2,
                   cannot_write,
                   false},
        OutputCase{"buffered_write_protected_dos_2",
                   {"--dos-version", "2.11", "--lazy-write-protected"},
                   2,
                   cannot_write,
                   false}),
    cases::Named());

// Keys typed on a PC keyboard reach the editor as the keypad's, the letters
// M N O P Q R U V W Z of either case in letter mode as the digit keys that
// stand for them (in digit mode the editor ignores them); redirected keys
// are the keypad's codes already and pass as they are, those letters
// ignored in letter mode too.
struct PcKeyCase {
  const char* name;
  std::string pc_keys;
  bool typed;
  std::string keypad_keys;  // the same run on the Linux build
};

class PcKeyboard : public Emulator, public testing::WithParamInterface<PcKeyCase> {};

TEST_P(PcKeyboard, ActsAsTheKeypad) {
  const PcKeyCase& c = GetParam();
  image::Bytes before = memory_with({hello, {0x1D123, 512, "log"}});
  Emulated e =
      emulate(before, c.pc_keys,
              c.typed ? std::vector<std::string>{"--console"} : std::vector<std::string>{});
  dos_region::LinuxRun on_linux = dos_region::on_linux(DIDI_BINARY, before, c.keypad_keys);
  EXPECT_EQ(e.run.out, on_linux.run.out);
  EXPECT_EQ(e.run.status, on_linux.run.status);
  EXPECT_TRUE(e.memory == on_linux.after) << "memory differs from the Linux build's";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PcKeyboard,
    testing::Values(
        PcKeyCase{"enter_and_small_letters", "hell9\r200\rhi\rx", true, hello_keys},
        PcKeyCase{"tab_shift_tab_backspace",
                  "\tl9g\r"s + "513\b2\r" + "hi\0\x0f"s + "1\0\x0f"s + "x\0\x53\0\x40\0\x48"s, true,
                  "\0\x2aL9G\0\x1c"s + "513\0\x4b"s + "2\0\x1c"s + "HI\0\x38"s + "1\0\x38"s +
                      "X\0\x53\0\x40\0\x48"s},
        PcKeyCase{"keypad_codes_typed", hello_keys, true, hello_keys},
        PcKeyCase{
            "pc_letters_typed",
            "hello\r"s + "2MNOPQRUVWZmnopqruvwz00\r" + "MNOPQRUVWZmnopqruvwz\tmz\rx", true,
            "HELL9" + enter + "200" + enter + "78945612307894561230" + shift + "70" + enter + "X"},
        PcKeyCase{"redirected_as_they_are", "hell9\r200\rhi\rx", false, "hell9\r200\rhi\rx"},
        PcKeyCase{"redirected_letters_ignored",
                  "HELLO" + enter + "200" + enter + "HI" + enter + "x", false,
                  "HELLO" + enter + "200" + enter + "HI" + enter + "x"}),
    cases::Named());

// Ctrl-Break typed at a wait is one key that the editor ignores and that
// ends the last wait, as the BIOS's 0000h, on a kernel that answers 03h to
// every read while the BIOS's break flag is set; the flag and the vector are
// as they were when the program ends (the emulator checks both).
struct CtrlBreakCase {
  const char* name;
  std::vector<size_t> at;  // before these keys of typed_hello, in order
  bool output_to_file;
};

class CtrlBreak : public Emulator, public testing::WithParamInterface<CtrlBreakCase> {};

// HELLO, 200 and HI as a PC keyboard types them, and as the keypad does.
const std::vector<std::string> typed_hello = {"h", "e", "l",  "l", "9", "\r", "2",
                                              "0", "0", "\r", "h", "i", "\r"};
const std::vector<std::string> keypad_hello = {"H", "E", "L",   "L", "9", enter, "2",
                                               "0", "0", enter, "H", "I", enter};

TEST_P(CtrlBreak, IsAKeyTheEditorIgnores) {
  const CtrlBreakCase& c = GetParam();
  std::string at, pc_keys, keypad_keys;
  for (size_t i = 0; i <= typed_hello.size(); ++i) {
    for (size_t mark : c.at) {
      if (mark != i) continue;
      at += (at.empty() ? "" : ",") + std::to_string(pc_keys.size());
      keypad_keys += "\0\0"s;  // the BIOS's key for Ctrl-Break
    }
    if (i == typed_hello.size()) break;
    pc_keys += typed_hello[i];
    keypad_keys += keypad_hello[i];
  }
  if (c.at.back() != typed_hello.size()) {  // else Ctrl-Break ends the last wait
    pc_keys += "x";
    keypad_keys += "x";
  }
  std::vector<std::string> options = {"--console", "--ctrl-break-at", at};
  if (c.output_to_file) options.insert(options.end(), {"--stdout-info", "0x0002"});
  image::Bytes before = memory_with({hello});
  Emulated e = emulate(before, pc_keys, options);
  dos_region::LinuxRun on_linux = dos_region::on_linux(DIDI_BINARY, before, keypad_keys);
  EXPECT_EQ(e.run.out, on_linux.run.out);
  EXPECT_EQ(e.run.status, on_linux.run.status);
  EXPECT_TRUE(e.memory == on_linux.after) << "memory differs from the Linux build's";
}

INSTANTIATE_TEST_SUITE_P(Waits, CtrlBreak,
                         testing::Values(CtrlBreakCase{"at_the_name", {0}, false},
                                         CtrlBreakCase{"inside_the_name", {2}, true},
                                         CtrlBreakCase{"at_the_size", {6}, false},
                                         CtrlBreakCase{"at_the_string", {10}, true},
                                         CtrlBreakCase{"twice_in_a_row", {11, 11}, false},
                                         CtrlBreakCase{"ends_the_last_wait", {13}, true},
                                         CtrlBreakCase{"at_every_wait", {0, 6, 10, 13}, false}),
                         cases::Named());

// Bytes written to standard output before the first key is read.
size_t written_before_first_key(const std::string& events) {
  size_t written = 0;
  std::istringstream lines(events);
  for (std::string line; std::getline(lines, line) && line != "key";) {
    if (line.rfind("write ", 0) == 0) written += std::stoul(line.substr(6));
  }
  return written;
}

// Output to a device, a serial console for one, shows each prompt before its
// keys are read; output to a file is gathered in blocks.
struct OutputDeviceCase {
  const char* name;
  std::vector<std::string> options;
  bool at_once;
};

class OutputTo : public Emulator, public testing::WithParamInterface<OutputDeviceCase> {};

TEST_P(OutputTo, ShowsThePromptBeforeItsKeys) {
  Emulated e = emulate(memory_with({hello}), hello_keys, GetParam().options);
  const std::string shown = before_done_redirected.substr(0, before_done_redirected.find("HELLO"));
  EXPECT_EQ(written_before_first_key(e.events), GetParam().at_once ? shown.size() : 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, OutputTo,
                         testing::Values(OutputDeviceCase{"aux", {"--stdout-info", "0x80C0"}, true},
                                         OutputDeviceCase{
                                             "console", {"--stdout-info", "0x80D3"}, true},
                                         OutputDeviceCase{"file", {}, false}),
                         cases::Named());

// DIDI /? shows its usage in DOS text and ends, touching nothing; other
// arguments are ignored.
struct ArgumentCase {
  const char* name;
  const char* tail;
  bool usage;
};

class CommandLine : public Emulator, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(CommandLine, AsksForUsageOrIsIgnored) {
  image::Bytes before = memory_with({hello});
  Emulated e = emulate(before, hello_keys, {"--tail", GetParam().tail});
  if (GetParam().usage) {
    EXPECT_EQ(e.run.status, 0);
    EXPECT_EQ(e.run.out.rfind("Usage: DIDI [/?]\r\n", 0), 0u) << e.run.out;
    EXPECT_EQ(e.run.out.back(), '\n');
    for (size_t at = e.run.out.find('\n'); at != std::string::npos;
         at = e.run.out.find('\n', at + 1))
      EXPECT_EQ(e.run.out[at - 1], '\r') << "a line end without CR";
    EXPECT_EQ(e.events.find("key"), std::string::npos) << "a key was read";
    EXPECT_TRUE(e.memory == dos_region::of(before)) << "memory was changed";
  } else {
    dos_region::LinuxRun on_linux = dos_region::on_linux(DIDI_BINARY, before, hello_keys);
    EXPECT_EQ(e.run.out, on_linux.run.out);
    EXPECT_EQ(e.run.status, on_linux.run.status);
    EXPECT_TRUE(e.memory == on_linux.after) << "memory differs from the Linux build's";
  }
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine,
                         testing::Values(ArgumentCase{"slash_question_mark", "/?", true},
                                         ArgumentCase{"after_blanks", " \t/?", true},
                                         ArgumentCase{"another_option", "/X", false},
                                         ArgumentCase{"a_lone_slash", "/", false},
                                         ArgumentCase{"its_own_name", "DIDI", false}),
                         cases::Named());

// The screen is cleared to its last row: what the BIOS keeps at 0040:0084
// is that row only where the BIOS is an EGA's or later and the value is one
// a screen can have; MDA and CGA always have 25 rows.
struct ScreenCase {
  const char* name;
  std::vector<std::string> options;
  const char* blank;
};

class ScreenRows : public Emulator, public testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenRows, ClearedToTheLastRow) {
  Emulated e = emulate(memory_with({hello}), hello_keys, GetParam().options);
  std::istringstream lines(e.events);
  size_t clears = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("blank", 0) != 0) continue;
    ++clears;
    EXPECT_EQ(line, GetParam().blank);
  }
  EXPECT_EQ(clears, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Bioses, ScreenRows,
    testing::Values(
        ScreenCase{"cga_with_a_stray_byte", {"--last-row", "7"}, "blank to row 24 column 79"},
        ScreenCase{"cga", {}, "blank to row 24 column 79"},
        ScreenCase{"ega_25_rows", {"--ega", "--last-row", "24"}, "blank to row 24 column 79"},
        ScreenCase{"vga_50_rows", {"--ega", "--last-row", "49"}, "blank to row 49 column 79"},
        ScreenCase{"ega_8_rows", {"--ega", "--last-row", "7"}, "blank to row 7 column 79"},
        ScreenCase{"vga_64_rows", {"--ega", "--last-row", "63"}, "blank to row 63 column 79"},
        ScreenCase{
            "no_screen_has_65_rows", {"--ega", "--last-row", "64"}, "blank to row 24 column 79"},
        ScreenCase{"ega_without_a_count", {"--ega"}, "blank to row 24 column 79"},
        ScreenCase{
            "ega_out_of_range", {"--ega", "--last-row", "200"}, "blank to row 24 column 79"}),
    cases::Named());

// DOS 1 has no handles and no AH=4Ch: the program says what it needs with
// the calls DOS 1 has, and ends through int 20h.
TEST_F(Emulator, DosOneIsToldWhatIsNeeded) {
  image::Bytes before = memory_with({hello});
  Emulated e = emulate(before, hello_keys, {"--dos-version", "1.0"}, false);
  EXPECT_EQ(e.run.out, "didi: DOS 2.0 or later is needed\r\n");
  EXPECT_NE(e.events.find("int 20h"), std::string::npos);
  EXPECT_TRUE(e.memory == dos_region::of(before));
}

// A damaged memory chain: the program cannot know its own memory, and ends.
TEST_F(Emulator, FailedResizeEndsTheRunUntouched) {
  image::Bytes before = memory_with({hello});
  Emulated e = emulate(before, hello_keys, {"--resize-fails"}, false);
  EXPECT_EQ(e.run.status, 2);
  EXPECT_EQ(e.run.out, "");
  EXPECT_EQ(e.run.err, "didi: DOS cannot resize the program's memory\r\n");
  EXPECT_TRUE(e.memory == dos_region::of(before));
}

// A resident program hooking int 21h may return with the direction flag set.
TEST_F(Emulator, ScansForwardWhateverDosLeavesInTheDirectionFlag) {
  for (const char* name : {"saves a string", "large block warns", "name not found"}) {
    SCOPED_TRACE(name);
    for (const Scenario& s : scenarios::all()) {
      if (std::string(s.name) == name) expect_scenario(s, {"--direction-set"});
    }
  }
}

// The test helpers are 8086 programs too, and do what the DOSBox tests
// rely on.
class Helper : public Emulator {
 protected:
  process::Result run(const char* program, const std::string& tail,
                      std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {
        DIDI_PYTHON, DIDI_EMULATOR, std::string(DIDI_DOS_DIR) + "/" + program, "--tail", tail,
        "--dir",     dir.path("")};
    argv.insert(argv.end(), options.begin(), options.end());
    process::Result r = process::run(argv, "");
    EXPECT_NE(r.status, emulation_fault) << r.err;
    return r;
  }
  process::TempDir dir;
};

std::string some_memory() {
  std::string bytes(dos_region::size, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST_F(Helper, LoadmemFillsTheRegion) {
  process::write_file(dir.path("M.BIN"), some_memory());
  EXPECT_EQ(run("LOADMEM.COM", "M.BIN", {"--dump", dir.path("after")}).status, 0);
  EXPECT_TRUE(process::read_file(dir.path("after")) == some_memory());
}

TEST_F(Helper, LoadmemRefusesAShortFile) {
  process::write_file(dir.path("M.BIN"), some_memory().substr(0, 1000));
  process::Result r = run("LOADMEM.COM", "M.BIN");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST_F(Helper, DumpmemWritesTheRegion) {
  process::write_file(dir.path("M.BIN"), some_memory());
  EXPECT_EQ(run("DUMPMEM.COM", "A.BIN", {"--memory", dir.path("M.BIN")}).status, 0);
  EXPECT_TRUE(process::read_file(dir.path("A.BIN")) == some_memory());
}

// PC and XT BIOSes have no call to put a key into the buffer.
TEST_F(Helper, KeysFailsOnABiosThatCannotTakeKeys) {
  for (const std::string& keys : {"A"s, "AB"s, "\0\x1c"s}) {
    process::write_file(dir.path("K.KEY"), keys);
    EXPECT_EQ(run("KEYS.COM", "K.KEY", {"--old-bios"}).status, 1) << keys;
  }
}

TEST_F(Helper, KeysTypesCharactersExtendedKeysAndBoth) {
  process::write_file(dir.path("K.KEY"), "A\0\x1c\0\0\x03\x2e"s);
  EXPECT_EQ(run("KEYS.COM", "K.KEY", {"--typed", dir.path("typed")}).status, 0);
  EXPECT_EQ(process::read_file(dir.path("typed")), "A\0\0\x1c\x03\x2e"s);
}

}  // namespace
