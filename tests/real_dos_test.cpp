// DIDI.COM on real DOS kernels, each booted from a floppy under QEMU: FreeDOS
// and Enhanced DR-DOS, two code bases, each with its own memory chain,
// devices, disk buffers, critical errors and Ctrl-Break, and keys typed on
// QEMU's PC keyboard. The boot's one program is TESTRUN, which makes the runs
// one after another and reports on the serial port; each run must give the
// output, status and memory that the Linux build gives, and leave nothing
// behind for the program after it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "cutting_proxy.h"
#include "dos_region.h"
#include "fake_stub.h"
#include "hello_file.h"
#include "keypad_keys.h"
#include "live_run.h"
#include "named_cases.h"
#include "process.h"
#include "scenarios.h"
#include "tool_check.h"

namespace {

using cases::PrintTo;
using namespace std::string_literals;
using scenarios::Scenario;

const char* const qemu = "/usr/bin/qemu-system-i386";
using keypad::enter;

// A kernel is KERNEL.SYS in its folder, booted by the FAT12 boot sector
// fat12-boot.bin beside it or, failing that, beside the FreeDOS kernel (both
// speak the FreeDOS load protocol).
struct Kernel {
  const char* name;
  std::string folder;
  const char* config;  // the file that names TESTRUN as the shell
  std::string kernel() const { return folder + "/KERNEL.SYS"; }
  std::string boot_sector() const {
    std::string own = folder + "/fat12-boot.bin";
    return access(own.c_str(), R_OK) == 0 ? own : DIDI_FREEDOS_DIR "/fat12-boot.bin";
  }
};

const Kernel kernels[] = {
    {"freedos", DIDI_FREEDOS_DIR, "FDCONFIG.SYS"},
    {"edrdos", DIDI_EDRDOS_DIR, "DCONFIG.SYS"},
};

// INT 1Bh's entry in the vector table, which the BIOS calls for Ctrl-Break.
const uint32_t break_vector_entry = 4 * 0x1B;

// The second floppy drive is write-protected, with one empty file on it.
const char* const protected_output = "B:\\O.TXT";

struct DosRun {
  std::string tag;  // names the run's files: M<tag>.BIN, K<tag>.KEY, O<tag>.TXT
  std::string program = "A:\\DIDI.COM";
  image::Bytes before;
  std::string keys;                // the keypad's codes, as the Linux build gets them
  std::string in;                  // "" for K<tag>.KEY, a device, or "-" for typed keys
  std::vector<std::string> typed;  // QEMU's key names, typed when in is "-"
  std::string out;                 // "" for O<tag>.TXT
  uint16_t hole = 0;               // DOS loads the program at these paragraphs
  uint16_t hole_paragraphs = 0;
  // The first typed key is Ctrl-Break, which DOS takes until the program has
  // taken its vector: the keys wait for that.
  bool break_first = false;
  // Done once the run is ready for its typed keys, before they are typed:
  // with the monitor, and the debugging stub's address on a boot that has one.
  std::function<void(class Monitor&, const std::string& stub)> while_ready;
};

struct Outcome {
  int status = -1;
  std::string output;
  std::string error;        // standard error, with LF line ends
  std::string memory;       // the stretch after the run
  std::string left_behind;  // TESTRUN's LEFT lines, a line each
};

// What is missing to boot a kernel: "" when nothing is.
std::string missing_for(const Kernel& k) {
  if (access(qemu, X_OK) != 0) return "qemu-system-i386 (Debian's qemu-system-x86)";
  if (process::run({"/bin/sh", "-c", "command -v mformat && command -v mcopy"}, "").status != 0)
    return "mformat and mcopy (Debian's mtools)";
  if (access(k.kernel().c_str(), R_OK) != 0) return k.kernel();
  if (access(k.boot_sector().c_str(), R_OK) != 0) return k.boot_sector();
  return "";
}

std::string hex(unsigned value) {
  std::ostringstream text;
  text << std::hex << std::uppercase << value;
  return text.str();
}

// The memory file without its trailing zeros, as TESTRUN also writes it back.
std::string trimmed(const std::string& bytes) {
  return bytes.substr(0, bytes.find_last_not_of('\0') + 1);
}

std::string script_line(const DosRun& run) {
  std::string in = run.in.empty() ? "K" + run.tag + ".KEY" : run.in;
  std::string out = run.out.empty() ? "O" + run.tag + ".TXT" : run.out;
  std::string line = run.program + " " + in + " " + out + " M" + run.tag + ".BIN";
  if (run.hole != 0) line += " " + hex(run.hole) + " " + hex(run.hole_paragraphs);
  return line + "\r\n";
}

// QEMU's monitor, through which keys are typed as on a PC keyboard.
class Monitor {
 public:
  explicit Monitor(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Monitor() {
    if (fd_ >= 0) close(fd_);
  }
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;
  bool connected() const { return fd_ >= 0; }

  // Types each key once it is likely that the one before has been taken.
  void type(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
      send("sendkey " + key + "\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }

  // QEMU may drop a command that is still unread when the connection closes.
  void quit() {
    send("quit\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

  // count (at most 16) bytes of the machine's memory from linear address
  // at, as the monitor's xp shows them: empty if it has not shown them
  // within 5 s, or has shown 64 KiB of something else.
  std::string memory(uint32_t at, unsigned count) {
    skip_shown();
    char command[40], address[24];
    std::snprintf(command, sizeof command, "xp /%uxb 0x%x\n", count, at);
    std::snprintf(address, sizeof address, "%016x: ", at);
    send(command);
    std::string shown;
    auto line_end = [&] {
      size_t line = shown.find(address);
      return line == std::string::npos ? line : shown.find('\n', line);
    };
    process::read_while(
        fd_, shown, [&] { return shown.size() < 64 * 1024 && line_end() == std::string::npos; });
    size_t end = line_end();
    if (end == std::string::npos) return "";
    size_t start = shown.find(address) + std::strlen(address);
    return bytes_of(shown.substr(start, end - start));
  }

 private:
  void send(const std::string& command) {
    if (write(fd_, command.data(), command.size()) < 0) return;
  }

  // Passes over what the monitor has shown so far: its echo of the keys.
  void skip_shown() {
    char buffer[4096];
    struct pollfd p = {fd_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && read(fd_, buffer, sizeof buffer) > 0) {
    }
  }

  // "0x12 0x34 ..." as bytes; empty if that is not what it is.
  static std::string bytes_of(const std::string& shown) {
    std::istringstream words(shown);
    std::string bytes;
    for (std::string word; words >> word;) {
      char* end = nullptr;
      unsigned long byte = std::strtoul(word.c_str(), &end, 16);
      if (word.rfind("0x", 0) != 0 || *end != '\0' || byte > 0xFF) return "";
      bytes += static_cast<char>(byte);
    }
    return bytes;
  }

  int fd_;
};

// One boot of FreeDOS that makes runs, with the DOS package unpacked on its
// disk as a user unpacks it if one is named; the results stay in the folder.
class Boot {
 public:
  Boot(const Kernel& kernel, std::vector<DosRun> runs, const std::string& config,
       const std::string& package = "", bool stub = false)
      : kernel_(kernel), runs_(std::move(runs)) {
    if (stub) stub_ = "127.0.0.1:" + std::to_string(free_port());
    write_disks(config, package);
    if (!failure_.empty()) return;
    std::thread machine([this] { qemu_ = process::run(qemu_command(), ""); });
    type_keys();
    machine.join();
    read_results();
  }
  const std::string& failure() const { return failure_; }
  const Outcome& outcome(const std::string& tag) const { return outcomes_.at(tag); }

 private:
  void write_disks(const std::string& config, const std::string& package) {
    std::string runs;
    std::vector<std::string> files = {kernel_.kernel(),          DIDI_DOS_DIR "/TESTRUN.COM",
                                      DIDI_DOS_DIR "/DIDI.COM",  DIDI_DOS_DIR "/WAITKEY.COM",
                                      dir_.path(kernel_.config), dir_.path("RUNS.TXT")};
    for (const DosRun& run : runs_) {
      runs += script_line(run);
      process::write_file(dir_.path("M" + run.tag + ".BIN"), trimmed(dos_region::of(run.before)));
      files.push_back(dir_.path("M" + run.tag + ".BIN"));
      if (run.in.empty()) {
        process::write_file(dir_.path("K" + run.tag + ".KEY"), run.keys);
        files.push_back(dir_.path("K" + run.tag + ".KEY"));
      }
    }
    process::write_file(dir_.path("RUNS.TXT"), runs);
    process::write_file(dir_.path(kernel_.config),
                        "SHELL=A:\\TESTRUN.COM A:\\RUNS.TXT\r\n" + config);
    process::write_file(dir_.path("O.TXT"), "");
    std::vector<std::string> copy = {"mcopy", "-s", "-i", dir_.path("a.img")};
    copy.insert(copy.end(), files.begin(), files.end());
    if (!package.empty()) {
      std::filesystem::create_directory(dir_.path("package"));
      process::run(
          {DIDI_CMAKE, "-E", "chdir", dir_.path("package"), DIDI_CMAKE, "-E", "tar", "xf", package},
          "");
      for (const auto& entry : std::filesystem::directory_iterator(dir_.path("package"))) {
        copy.push_back(entry.path().string());
      }
    }
    copy.push_back("::");
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"mformat", "-C", "-i", dir_.path("a.img"), "-f", "1440", "-B", kernel_.boot_sector(),
              "::"},
             copy,
             {"mformat", "-C", "-i", dir_.path("b.img"), "-f", "1440", "::"},
             {"mcopy", "-i", dir_.path("b.img"), dir_.path("O.TXT"), "::"}}) {
      process::Result r = process::run(without_user_config(command), "");
      if (r.status != 0) failure_ = command[0] + ": " + r.err;
    }
  }

  // mtools reads a configuration of the user's; the tests use none.
  static std::vector<std::string> without_user_config(const std::vector<std::string>& command) {
    std::vector<std::string> words = {"/usr/bin/env", "MTOOLSRC=/dev/null"};
    words.insert(words.end(), command.begin(), command.end());
    return words;
  }

  // A port that nothing listens on now, for QEMU's stub: boots side by side
  // take different ones.
  static int free_port() {
    int port;
    close(loopback_listener(&port));
    return port;
  }

  std::vector<std::string> qemu_command() const {
    std::vector<std::string> command = qemu_base_command();
    if (!stub_.empty()) {
      command.push_back("-gdb");
      command.push_back("tcp:" + stub_);
    }
    return command;
  }

  std::vector<std::string> qemu_base_command() const {
    return {"/usr/bin/timeout",
            "90",
            qemu,
            "-drive",
            "file=" + dir_.path("a.img") + ",if=floppy,index=0,format=raw",
            "-drive",
            "file=" + dir_.path("b.img") + ",if=floppy,index=1,format=raw,readonly=on",
            "-boot",
            "a",
            "-display",
            "none",
            "-no-reboot",
            "-monitor",
            "unix:" + dir_.path("monitor") + ",server,nowait",
            "-serial",
            "file:" + dir_.path("serial.log")};
  }

  // The lines TESTRUN has written whole: the last may be under way.
  std::vector<std::string> serial_lines() const {
    std::vector<std::string> lines;
    std::string text = process::read_file(dir_.path("serial.log"));
    std::istringstream whole(text.substr(0, text.rfind('\n') + 1));
    for (std::string line; std::getline(whole, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // Waits until TESTRUN has said word count times, and gives the line that
  // said it the last time; "" on a timeout or when the boot has ended.
  std::string wait_for(const std::string& word, size_t count) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      size_t seen = 0;
      for (const auto& line : serial_lines()) {
        if (line == "END") return "";
        if (line.rfind(word, 0) == 0 && ++seen == count) return line;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

  // Waits until the program holds the Ctrl-Break vector, which was as ready
  // ("READY SEGMENT OFFSET") says before it ran; false after 30 s.
  static bool break_vector_taken(Monitor& monitor, const std::string& ready) {
    unsigned segment = 0, offset = 0;
    if (std::sscanf(ready.c_str(), "READY %u %u", &segment, &offset) != 2) return false;
    std::string before = {static_cast<char>(offset & 0xFF), static_cast<char>(offset >> 8),
                          static_cast<char>(segment & 0xFF), static_cast<char>(segment >> 8)};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string now = monitor.memory(break_vector_entry, 4);
      if (now.size() == 4 && now != before) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Types each typed run's keys once it is ready; a run that does not end
  // with its keys ends the boot.
  void type_keys() {
    size_t typed_runs = 0;
    std::unique_ptr<Monitor> monitor;
    for (size_t i = 0; i < runs_.size(); ++i) {
      if (runs_[i].in != "-") continue;
      std::string ready = wait_for("READY", ++typed_runs);
      if (ready.empty()) return;
      if (!monitor) monitor = std::make_unique<Monitor>(dir_.path("monitor"));
      if (!monitor->connected()) return;
      if (runs_[i].break_first && !break_vector_taken(*monitor, ready)) {
        failure_ = "run " + runs_[i].tag + " did not take the Ctrl-Break vector";
        monitor->quit();
        return;
      }
      if (runs_[i].while_ready) runs_[i].while_ready(*monitor, stub_);
      monitor->type(runs_[i].typed);
      if (wait_for("STATUS", i + 1).empty()) {
        failure_ = "run " + runs_[i].tag + " did not end with its keys";
        monitor->quit();
        return;
      }
    }
  }

  void read_results() {
    size_t next = 0;
    std::string error;  // of the run under way
    std::string left_behind;
    for (const auto& line : serial_lines()) {
      if (line.rfind("STATUS ", 0) == 0 && next < runs_.size()) {
        Outcome& outcome = outcomes_[runs_[next++].tag];
        outcome.status = std::stoi(line.substr(7));
        outcome.error = error;
        outcome.left_behind = left_behind;
        error.clear();
        left_behind.clear();
      } else if (line.rfind("LEFT ", 0) == 0) {
        left_behind += line.substr(5) + "\n";
      } else if (line.rfind("FAILED", 0) == 0) {
        failure_ = "TESTRUN: " + line;
      } else if (line.rfind("READY ", 0) != 0 && line != "END") {
        error += line + "\n";
      }
    }
    if (next < runs_.size() && failure_.empty()) {
      failure_ = "the boot ended after " + std::to_string(next) + " of " +
                 std::to_string(runs_.size()) + " runs " + qemu_.err;
    }
    for (const DosRun& run : runs_) {
      Outcome& outcome = outcomes_[run.tag];
      for (std::string name : {"O" + run.tag + ".TXT", "M" + run.tag + ".BIN"}) {
        process::run(without_user_config({"mcopy", "-o", "-i", dir_.path("a.img"), "::" + name,
                                          dir_.path("after-" + name)}),
                     "");
      }
      outcome.output = process::read_file(dir_.path("after-O" + run.tag + ".TXT"));
      outcome.memory = process::read_file(dir_.path("after-M" + run.tag + ".BIN"));
      outcome.memory.resize(dos_region::size, '\0');
    }
  }

  const Kernel& kernel_;
  process::TempDir dir_;
  std::vector<DosRun> runs_;
  std::map<std::string, Outcome> outcomes_;
  process::Result qemu_{};
  std::string failure_;
  std::string stub_;  // QEMU's debugging stub, HOST:PORT, on a boot that has one
};

size_t scenario_named(const char* name) {
  for (size_t i = 0; i < scenarios::all().size(); ++i) {
    if (std::string(scenarios::all()[i].name) == name) return i;
  }
  throw std::runtime_error(std::string("no scenario ") + name);
}

DosRun scenario_run(const std::string& tag, size_t index) {
  const Scenario& s = scenarios::all()[index];
  DosRun run;
  run.tag = tag;
  run.before = scenarios::image_before(s);
  run.keys = s.keys;
  return run;
}

image::Bytes memory_with(const std::vector<image::MemoryFile>& files) {
  Scenario s{"", files, "", "", 0, {}};
  return scenarios::image_before(s);
}

// Loaded in a hole inside the scanned stretch, the program's own memory lies
// in the stretch: the name typed, and on DOS 4 and later and FreeDOS its name
// in the header of its memory block and its path at the end of its
// environment, which a name such as DI matches.
DosRun loaded_in_the_stretch(const std::string& tag, const image::Bytes& before,
                             const std::string& keys, uint16_t hole) {
  DosRun run;
  run.tag = tag;
  run.before = before;
  run.keys = keys;
  run.hole = hole;
  run.hole_paragraphs = 0x200;
  return run;
}

const std::string dix_keys = "DI" + enter + "200" + enter + "HI" + enter + "x";
const image::Bytes dix_memory = memory_with({{0x22650, 200, "DIX"}});

// Every key a PC keyboard types into an entry, and an arrow at the last wait;
// keys holds what the keypad sends for the same keys. The letters that the
// keypad types with its digit keys are those keys in letter mode (o, W) and
// ignored in digit mode (m).
DosRun typed_on_the_pc_keyboard() {
  DosRun run;
  run.tag = "PC";
  run.before = memory_with({{0x1D123, 512, "log"}});
  run.in = "-";
  // The name log, the size 512, the string HI1W, then a key for the last wait.
  run.typed = {"tab", "l",         "o",       "g",        "ret",    "5",  "m",      "1",
               "3",   "backspace", "2",       "kp_enter", "h",      "i",  "ctrl-c", "shift-tab",
               "1",   "shift-tab", "shift-w", "shift-x",  "delete", "f6", "up"};
  run.keys = "\0\x2a"s + "L9G" + enter + "513\0\x4b"s + "2" + enter + "HI\x03\0\x38"s + "1" +
             "\0\x38"s + "3X\0\x53\0\x40\0\x48"s;
  return run;
}

// Ctrl-Break (Ctrl+Pause) at every wait, the last one ended by it: a key
// that the editor ignores and that leaves nothing pending, with output to a
// file (tag BF) or to the console (BC).
DosRun ctrl_break_at_every_wait(const std::string& tag, const std::string& out) {
  DosRun run;
  run.tag = tag;
  run.before = memory_with({hello_image::file});
  run.in = "-";
  run.out = out;
  run.break_first = true;
  const std::string ctrl_break = "ctrl-pause";
  run.typed = {ctrl_break, "h", "e", ctrl_break, "l",        "l", "9", "ret", ctrl_break,
               "2",        "0", "0", "ret",      ctrl_break, "h", "i", "ret", ctrl_break};
  const std::string bios_break_key = "\0\0"s;
  run.keys = bios_break_key + "HE" + bios_break_key + "LL9" + enter + bios_break_key + "200" +
             enter + bios_break_key + "HI" + enter + bios_break_key;
  return run;
}

// DIDI /? shows its usage and ends; other arguments are ignored.
DosRun with_argument(const std::string& tag, const std::string& argument) {
  DosRun run = scenario_run(tag, scenario_named("saves a string"));
  run.program += "=" + argument;
  return run;
}

// The program as the DOS package installs it, in BIN.
DosRun from_the_package() {
  DosRun run = scenario_run("PK", scenario_named("saves a string"));
  run.program = "A:\\BIN\\DIDI.COM";
  return run;
}

DosRun to_protected_disk(const std::string& tag) {
  DosRun run = scenario_run(tag, scenario_named("saves a string"));
  run.out = protected_output;
  return run;
}

std::vector<DosRun> main_runs() {
  std::vector<DosRun> runs;
  for (size_t i = 0; i < scenarios::all().size(); ++i) {
    runs.push_back(scenario_run(std::to_string(i), i));
  }
  DosRun nul = scenario_run("NUL", scenario_named("no keys at all"));
  nul.in = "NUL";
  runs.push_back(nul);
  const Scenario& not_found = scenarios::all()[scenario_named("name not found")];
  runs.push_back(
      loaded_in_the_stretch("H1", scenarios::image_before(not_found), not_found.keys, 0x2000));
  runs.push_back(loaded_in_the_stretch("H2", dix_memory, dix_keys, 0x1CE0));
  runs.push_back(to_protected_disk("WP"));
  runs.push_back(from_the_package());
  runs.push_back(with_argument("US", "/?"));
  runs.push_back(with_argument("UX", "/X"));
  // Last: a typed run that does not end with its keys ends the boot.
  runs.push_back(typed_on_the_pc_keyboard());
  runs.push_back(ctrl_break_at_every_wait("BF", ""));
  runs.push_back(ctrl_break_at_every_wait("BC", "CON"));
  return runs;
}

// One boot of each kind per kernel, made when a test first needs it.
const Boot& main_boot(const Kernel& kernel) {
  static std::map<std::string, std::unique_ptr<Boot>> boots;
  auto& boot = boots[kernel.name];
  if (!boot) boot = std::make_unique<Boot>(kernel, main_runs(), "", DIDI_DOS_PACKAGE);
  return *boot;
}

// DOS 2.11 has no "fail" for a critical error and no call to commit a file.
const Boot& dos_2_boot(const Kernel& kernel) {
  static std::map<std::string, std::unique_ptr<Boot>> boots;
  auto& boot = boots[kernel.name];
  if (!boot) {
    boot = std::make_unique<Boot>(
        kernel, std::vector<DosRun>{scenario_run("0", 0), to_protected_disk("WP")},
        "VERSION=2.11\r\n");
  }
  return *boot;
}

// Each test runs on every kernel; one that is missing is skipped with what
// is missing, and fails under CI.
#define REQUIRE_KERNEL(k)              \
  REQUIRE_TOOL(missing_for(k).empty(), \
               "no " + missing_for(k) + ": DIDI.COM is not run on the " + (k).name + " kernel")

class RealDos : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override { REQUIRE_KERNEL(GetParam()); }
  const Boot& main() const { return main_boot(GetParam()); }
  const Boot& dos_2() const { return dos_2_boot(GetParam()); }
};

struct KernelNamed {
  std::string operator()(const testing::TestParamInfo<Kernel>& info) const {
    return info.param.name;
  }
};

class RealDosScenario : public testing::TestWithParam<std::tuple<Kernel, size_t>> {
 protected:
  void SetUp() override { REQUIRE_KERNEL(std::get<0>(GetParam())); }
};

struct KernelScenarioNamed {
  std::string operator()(const testing::TestParamInfo<std::tuple<Kernel, size_t>>& info) const {
    return std::string(std::get<0>(info.param).name) + "_" +
           scenarios::identifier(scenarios::all()[std::get<1>(info.param)].name);
  }
};

// Memory the run may change besides the data area: where DOS loaded the
// program, with the headers of the blocks around it.
std::string outside_hole(std::string memory, const DosRun& run) {
  if (run.hole == 0) return memory;
  size_t first = (run.hole - 1) * 16u - dos_region::start;
  size_t end = (run.hole + run.hole_paragraphs + 1) * 16u - dos_region::start;
  std::fill(memory.begin() + first, memory.begin() + end, '\0');
  return memory;
}

// The outcome of a run that has been made, or a failure.
const Outcome* made(const Boot& boot, const std::string& tag) {
  const Outcome& outcome = boot.outcome(tag);
  EXPECT_NE(outcome.status, -1) << "run " << tag << " was not made: " << boot.failure();
  EXPECT_EQ(outcome.left_behind, "") << "run " << tag << " left this behind";
  return outcome.status == -1 ? nullptr : &outcome;
}

// Output to the console is on the screen, not in a file: only the status
// and the memory are compared then.
void expect_same_as_linux(const Boot& boot, const DosRun& run) {
  const Outcome* made_run = made(boot, run.tag);
  if (made_run == nullptr) return;
  const Outcome& dos = *made_run;
  dos_region::LinuxRun on_linux = dos_region::on_linux(DIDI_BINARY, run.before, run.keys);
  if (run.out != "CON") {
    EXPECT_EQ(dos.output, on_linux.run.out);
    EXPECT_EQ(dos.error, on_linux.run.err);
  }
  EXPECT_EQ(dos.status, on_linux.run.status);
  EXPECT_TRUE(outside_hole(dos.memory, run) == outside_hole(on_linux.after, run))
      << "memory differs from the Linux build's";
}

TEST_P(RealDosScenario, KeysRedirected) {
  auto [kernel, index] = GetParam();
  expect_same_as_linux(main_boot(kernel), scenario_run(std::to_string(index), index));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RealDosScenario,
                         testing::Combine(testing::ValuesIn(kernels),
                                          testing::Range(size_t{0}, scenarios::all().size())),
                         KernelScenarioNamed());

TEST_P(RealDos, NulGivesNoKeys) {
  DosRun nul = scenario_run("NUL", scenario_named("no keys at all"));
  nul.in = "NUL";
  expect_same_as_linux(main(), nul);
}

TEST_P(RealDos, LoadedInTheStretchNeverFindsItsOwnName) {
  const Scenario& not_found = scenarios::all()[scenario_named("name not found")];
  expect_same_as_linux(main(), loaded_in_the_stretch("H1", scenarios::image_before(not_found),
                                                     not_found.keys, 0x2000));
}

TEST_P(RealDos, LoadedInTheStretchPassesOverItsBlockNameAndPath) {
  expect_same_as_linux(main(), loaded_in_the_stretch("H2", dix_memory, dix_keys, 0x1CE0));
}

TEST_P(RealDos, RunsAsThePackageInstallsIt) {
  expect_same_as_linux(main(), from_the_package());
}

TEST_P(RealDos, KeysTypedOnAPcKeyboard) {
  expect_same_as_linux(main(), typed_on_the_pc_keyboard());
}

TEST_P(RealDos, CtrlBreakIsAKeyTheEditorIgnores) {
  expect_same_as_linux(main(), ctrl_break_at_every_wait("BF", ""));
  expect_same_as_linux(main(), ctrl_break_at_every_wait("BC", "CON"));
}

// Each line of DOS text ends in CR LF.
bool dos_text(const std::string& text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return false;
  }
  return !text.empty() && text.back() == '\n';
}

TEST_P(RealDos, SlashQuestionMarkShowsTheUsage) {
  const Outcome* outcome = made(main(), "US");
  if (outcome == nullptr) return;
  EXPECT_EQ(outcome->status, 0);
  EXPECT_EQ(outcome->output.rfind("Usage: DIDI [/?]\r\n", 0), 0u) << outcome->output;
  EXPECT_TRUE(dos_text(outcome->output)) << outcome->output;
  EXPECT_EQ(outcome->error, "");
  EXPECT_TRUE(outcome->memory == dos_region::of(with_argument("US", "/?").before))
      << "memory was changed";
}

TEST_P(RealDos, OtherArgumentsAreIgnored) {
  expect_same_as_linux(main(), with_argument("UX", "/X"));
}

// The dialogue cannot reach the disk: DOS takes the writes into its buffers,
// and only writing them out fails. The copy must not happen then.
void expect_nothing_saved(const Boot& boot) {
  const Outcome* outcome = made(boot, "WP");
  if (outcome == nullptr) return;
  EXPECT_EQ(outcome->status, 2);
  EXPECT_EQ(outcome->error, "didi: cannot write to standard output\n");
  EXPECT_TRUE(outcome->memory == dos_region::of(to_protected_disk("WP").before))
      << "memory was changed";
}

TEST_P(RealDos, OutputToAWriteProtectedDiskSavesNothing) {
  expect_nothing_saved(main());
}

TEST_P(RealDos, DosTwoRunsTheDialogue) {
  expect_same_as_linux(dos_2(), scenario_run("0", 0));
}

TEST_P(RealDos, DosTwoOutputToAWriteProtectedDiskSavesNothing) {
  expect_nothing_saved(dos_2());
}

INSTANTIATE_TEST_SUITE_P(Kernels, RealDos, testing::ValuesIn(kernels), KernelNamed());

// didi --gdb on the machine itself: WAITKEY keeps DOS running with a run's
// memory laid while didi, on the host, works on it through QEMU's debugging
// stub; the key typed after it ends WAITKEY, and TESTRUN writes the memory
// back as DOS then sees it. That WAITKEY ends at all shows that didi left
// the machine running.
std::map<std::string, process::Result>& live_results() {
  static std::map<std::string, process::Result> results;
  return results;
}

DosRun live_run(const std::string& kernel, const std::string& tag, image::Bytes before,
                std::function<process::Result(Monitor&, const std::string&)> meanwhile,
                const std::string& argument = "") {
  DosRun run;
  run.tag = tag;
  run.program = "A:\\WAITKEY.COM" + (argument.empty() ? "" : "=" + argument);
  run.before = std::move(before);
  run.in = "-";
  run.typed = {"x"};
  run.while_ready = [kernel, tag, meanwhile](Monitor& monitor, const std::string& stub) {
    live_results()[kernel + tag] = meanwhile(monitor, stub);
  };
  return run;
}

const std::string hello_first = "HELL9" + enter + "200" + enter;
const std::vector<std::string> sigterm_firsts = {"HE", hello_first + "H",
                                                 hello_first + "HI" + enter};

std::vector<DosRun> live_runs(const std::string& kernel) {
  std::vector<DosRun> runs;
  for (size_t i = 0; i < scenarios::all().size(); ++i) {
    const Scenario& s = scenarios::all()[i];
    runs.push_back(live_run(kernel, "L" + std::to_string(i), scenarios::image_before(s),
                            [keys = s.keys](Monitor&, const std::string& stub) {
                              return process::run({DIDI_BINARY, "--gdb", stub}, keys);
                            }));
  }
  // The key C makes WAITKEY change the header's first byte.
  runs.push_back(live_run(
      kernel, "CH", memory_with({hello_image::file}),
      [](Monitor& monitor, const std::string& stub) {
        return didi_in_two_parts(DIDI_BINARY, stub, hello_first, "HI" + enter,
                                 [&](pid_t) { monitor.type({"c"}); });
      },
      hex(hello_image::file.block_start())));
  // The connection is cut as the string is about to be written.
  runs.push_back(live_run(
      kernel, "CW", memory_with({hello_image::file}), [](Monitor&, const std::string& stub) {
        CuttingProxy proxy(stub);
        process::Result r =
            process::run({DIDI_BINARY, "--gdb", proxy.address()}, hello_image::keys);
        if (!proxy.cut()) r.err += "(the proxy cut nothing)";
        return r;
      }));
  for (size_t i = 0; i < sigterm_firsts.size(); ++i) {
    runs.push_back(live_run(kernel, "T" + std::to_string(i), memory_with({hello_image::file}),
                            [first = sigterm_firsts[i]](Monitor&, const std::string& stub) {
                              return didi_in_two_parts(DIDI_BINARY, stub, first, "", [](pid_t pid) {
                                if (pid > 0) kill(pid, SIGTERM);
                              });
                            }));
  }
  return runs;
}

const Boot& live_boot(const Kernel& kernel) {
  static std::map<std::string, std::unique_ptr<Boot>> boots;
  auto& boot = boots[kernel.name];
  if (!boot) boot = std::make_unique<Boot>(kernel, live_runs(kernel.name), "", "", true);
  return *boot;
}

class LiveDos : public RealDos {
 protected:
  const Boot& live() const { return live_boot(GetParam()); }
  const process::Result& didi(const std::string& tag) const {
    return live_results()[std::string(GetParam().name) + tag];
  }
};

TEST_P(LiveDos, EveryScenarioAsOnTheImage) {
  for (size_t i = 0; i < scenarios::all().size(); ++i) {
    const Scenario& s = scenarios::all()[i];
    SCOPED_TRACE(s.name);
    const Outcome* machine = made(live(), "L" + std::to_string(i));
    if (machine == nullptr) continue;
    EXPECT_EQ(machine->status, 0) << "WAITKEY did not end: the machine was left stopped";
    const process::Result& r = didi("L" + std::to_string(i));
    EXPECT_EQ(r.out, s.output);
    EXPECT_EQ(r.status, s.status) << r.err;
    EXPECT_TRUE(machine->memory == dos_region::of(scenarios::image_after(s)))
        << "DOS does not see the memory the image run leaves";
  }
}

TEST_P(LiveDos, BlockChangedByTheMachineIsNotWritten) {
  const Outcome* machine = made(live(), "CH");
  if (machine == nullptr) return;
  const process::Result& r = didi("CH");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the memory file changed while the program waited; nothing was written"),
            std::string::npos)
      << r.err;
  image::Bytes want = memory_with({hello_image::file});
  want[hello_image::file.block_start()] =
      static_cast<uint8_t>(want[hello_image::file.block_start()] + 1);
  EXPECT_TRUE(machine->memory == dos_region::of(want)) << "the string was written";
}

// The old bytes go back, and the machine is let go, over a new connection.
TEST_P(LiveDos, ConnectionCutAtTheWriteLeavesTheMachineRunning) {
  const Outcome* machine = made(live(), "CW");
  if (machine == nullptr) return;
  EXPECT_EQ(machine->status, 0) << "WAITKEY did not end: the machine was left stopped";
  const process::Result& r = didi("CW");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": cannot save the example string: the connection to the debugging stub "
                       "was lost; the old bytes were put back\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(machine->memory == dos_region::of(memory_with({hello_image::file})))
      << "the memory changed";
}

TEST_P(LiveDos, SigtermAtEachWaitLeavesTheMachineRunning) {
  for (size_t i = 0; i < sigterm_firsts.size(); ++i) {
    SCOPED_TRACE(i);
    const Outcome* machine = made(live(), "T" + std::to_string(i));
    if (machine == nullptr) continue;
    EXPECT_EQ(machine->status, 0);
    EXPECT_EQ(didi("T" + std::to_string(i)).status, 128 + SIGTERM);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LiveDos, testing::ValuesIn(kernels), KernelNamed());

}  // namespace
