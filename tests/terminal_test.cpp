// The program on a real pseudo-terminal: keys as a terminal sends them, the
// echo and the clearing, and the terminal's settings on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "hello_image.h"
#include "layout.h"
#include "process.h"
#include "scenarios.h"

namespace {

const image::MemoryFile& hello = hello_image::file;

const std::string xterm_clear = "\x1b[H\x1b[2J";

// How the program is started on the terminal: as a session of its own with
// the terminal as its controlling one (a hang-up reaches it), or as a job in
// a process group of its own within the test's session, which job control
// can stop (a stop of an orphaned group would be ignored).
enum class Start { session, job };

// How the program's surroundings differ from a shell's usual ones.
struct Quirks {
  bool nonblocking = false;       // standard input left non-blocking
  bool stop_ignored = false;      // SIGTSTP ignored: a shell without job control
  bool suspend_disabled = false;  // the terminal has no suspend character
};

class Pty {
 public:
  explicit Pty(const std::string& image, Start start = Start::session,
               const std::vector<std::string>& environment = {"TERM=xterm",
                                                              "TERMINFO=/nonexistent"},
               Quirks quirks = {}) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    if (quirks.suspend_disabled) {
      termios settings;
      tcgetattr(slave_, &settings);
      settings.c_cc[VSUSP] = _POSIX_VDISABLE;
      tcsetattr(slave_, TCSANOW, &settings);
    }
    tcgetattr(slave_, &before_);
    std::vector<std::string> env = environment;
    env.push_back("DIDI_MEMORY=" + image);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (start == Start::session) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
      } else {
        setpgid(0, 0);
      }
      dup2(slave_, 0);
      dup2(slave_, 1);
      if (quirks.nonblocking) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
      if (quirks.stop_ignored) ::signal(SIGTSTP, SIG_IGN);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(master_);
      execle(DIDI_BINARY, DIDI_BINARY, nullptr, envp.data());
      _exit(127);
    }
  }
  ~Pty() {
    if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  void send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until the output so far ends with tail, or a few seconds pass.
  std::string read_until(const std::string& tail) {
    return process::read_while(master_, output_, [&] { return !ends_with(output_, tail); });
  }

  // The exit status, or -1 when the program has not ended within seconds
  // (it is killed then).
  int wait() {
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;  // the destructor kills it
      usleep(5 * 1000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void signal(int signal_number) { kill(pid_, signal_number); }

  // Puts the terminal's settings back, as a shell does when a job stops.
  void put_back_settings() { tcsetattr(slave_, TCSANOW, &before_); }

  // Waits until the program has stopped.
  bool stopped() {
    int status = 0;
    return waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }

  // Waits a little for the terminal to be in raw mode.
  // Waits for raw mode, as long as a loaded machine may take.
  bool becomes_raw() const {
    for (int i = 0; i < 1000 && !raw(); ++i) usleep(10 * 1000);
    return raw();
  }

  void hang_up() {
    close(master_);
    master_ = -1;
  }

  // Whether the terminal's settings are as they were before the run.
  bool settings_restored() const {
    termios now;
    if (tcgetattr(slave_, &now) != 0) return false;
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_lflag == before_.c_lflag && now.c_cflag == before_.c_cflag &&
           std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(before_.c_cc));
  }

  bool raw() const {
    termios now;
    tcgetattr(slave_, &now);
    return (now.c_lflag & (ECHO | ICANON | ISIG)) == 0;
  }

 private:
  static bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string output_;
};

using scenarios::banner;
using scenarios::name_prompt;
using scenarios::size_prompt;
using scenarios::string_prompt;

// The runs start from the HELLO image.
class Terminal : public hello_image::Test {};

TEST_F(Terminal, KeysEchoAndClearing) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  EXPECT_TRUE(pty.raw());
  // Ctrl-C is just a code; lower case is typed as upper case; Return finishes.
  pty.send("\x03he\x1b[All9\r");
  pty.read_until("HELLO\r\n" + size_prompt);
  // Left erases, F6 finishes.
  pty.send("2000\x1b[D\x1bOD0\x1b[17~");
  std::string address = scenarios::address(7264, 98) + string_prompt;
  pty.read_until(address);
  // Tab toggles case, Shift+Tab the mode, Delete and Backspace erase.
  pty.send(
      "a\tb\x1b[Z1\x1b[3~2\x7f"
      "3\r");
  std::string done = "Ab1\b \b2\b \b3\r\nDone.\r\n";
  std::string all = pty.read_until(done);
  EXPECT_EQ(all, xterm_clear + banner + xterm_clear + name_prompt + "HELLO\r\n" + size_prompt +
                     "2000\b \b\b \b0\r\n" + xterm_clear + address + done);
  pty.send("x");
  EXPECT_EQ(pty.wait(), 0);
  EXPECT_TRUE(pty.settings_restored());
  std::string after = process::read_file(image_);
  EXPECT_EQ(after.substr(hello.data_start(), 4), std::string("Ab3\0", 4));
}

TEST_F(Terminal, EscAloneIsIgnoredByTheEditor) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  pty.send("\x1b");
  usleep(200 * 1000);
  pty.send("A\r");
  EXPECT_NE(pty.read_until("A\r\n" + size_prompt).find("A\r\n" + size_prompt), std::string::npos);
}

TEST_F(Terminal, RefusalRestoresSettings) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  pty.send("HEL4\r200\r");
  pty.read_until("File not found.\r\n");
  pty.send("\x1b[17~");  // an extended key ends the key wait too
  EXPECT_EQ(pty.wait(), 1);
  EXPECT_TRUE(pty.settings_restored());
  EXPECT_EQ(process::read_file(image_), before_);
}

// A hung-up terminal has no settings left to look at: the run must end with
// status 2 (or by SIGHUP, after restoring) and leave memory alone.
TEST_F(Terminal, HangUpEndsWithStatus2) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  pty.send("HELL9\r200\r");
  pty.read_until(string_prompt);
  pty.hang_up();
  EXPECT_EQ(pty.wait(), 2);
  EXPECT_EQ(process::read_file(image_), before_);
}

TEST_F(Terminal, HangUpAfterTheSaveIsSuccess) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  pty.send("HELL9\r200\rHI\r");
  pty.read_until("Done.\r\n");
  pty.hang_up();
  EXPECT_EQ(pty.wait(), 0);
  EXPECT_EQ(process::read_file(image_).substr(hello.data_start(), 3), std::string("HI\0", 3));
}

// Stopped by job control, the terminal is as the shell left it; continued,
// the program has its keys one by one again.
TEST_F(Terminal, StopAndContinue) {
  Pty pty(image_, Start::job);
  pty.read_until(name_prompt);
  pty.send("HE");
  pty.read_until("HE");
  pty.signal(SIGTSTP);
  ASSERT_TRUE(pty.stopped());
  EXPECT_TRUE(pty.settings_restored());
  pty.signal(SIGCONT);
  EXPECT_TRUE(pty.becomes_raw());
  pty.signal(SIGTSTP);  // the second stop as the first
  ASSERT_TRUE(pty.stopped());
  EXPECT_TRUE(pty.settings_restored());
  pty.signal(SIGCONT);
  EXPECT_TRUE(pty.becomes_raw());
  pty.send("LL9\r");
  EXPECT_NE(pty.read_until("HELLO\r\n" + size_prompt).find("HELLO\r\n" + size_prompt),
            std::string::npos);
  pty.send("200\rHI\rx");
  EXPECT_EQ(pty.wait(), 0);
  EXPECT_TRUE(pty.settings_restored());
}

// Raw mode makes Ctrl-Z a key: typed, it stops the program as a terminal
// program stops, the terminal restored, and raw again when it continues.
TEST_F(Terminal, CtrlZStopsTheJob) {
  Pty pty(image_, Start::job);
  pty.read_until(name_prompt);
  pty.send("HE\x1a");
  ASSERT_TRUE(pty.stopped());
  EXPECT_TRUE(pty.settings_restored());
  pty.signal(SIGCONT);
  EXPECT_TRUE(pty.becomes_raw());
  pty.send("LL9\r");
  std::string shown = pty.read_until("HELLO\r\n" + size_prompt);
  EXPECT_NE(shown.find("HELLO\r\n" + size_prompt), std::string::npos) << shown;
}

// Continued after a stop, the program puts back what the shell wrote over:
// the screen is cleared and shows again what it showed, without what was
// erased, and the entry goes on.
TEST_F(Terminal, ScreenComesBackAfterAStop) {
  struct Stop {
    const char* name;
    bool typed;  // Ctrl-Z typed, or SIGTSTP sent
  };
  for (Stop stop : {Stop{"ctrl_z", true}, Stop{"sigtstp", false}}) {
    SCOPED_TRACE(stop.name);
    Pty pty(image_, Start::job);
    pty.read_until(name_prompt);
    pty.send("HEX\x7f.\x7f");  // a letter and a space (the point), each erased
    size_t before = pty.read_until("X\b \b \b \b").size();
    if (stop.typed) {
      pty.send("\x1a");
    } else {
      pty.signal(SIGTSTP);
    }
    ASSERT_TRUE(pty.stopped());
    pty.signal(SIGCONT);
    const std::string again = xterm_clear + name_prompt + "HE";
    std::string shown = pty.read_until(again).substr(before);
    EXPECT_EQ(shown, again);
    pty.send("LL9\r200\rHI\rx");
    EXPECT_EQ(pty.wait(), 0);
  }
}

// Ctrl-Z stops the program only where the shell can continue it, and the
// terminal has a suspend character at all; else it is a key, which ends the
// wait after a refusal, as Ctrl-@'s 0 byte does where the suspend character
// is disabled (its value then is 0 as well).
struct StopKeyCase {
  const char* name;
  Quirks quirks;
  std::string key;
};

class StopKey : public Terminal, public testing::WithParamInterface<StopKeyCase> {};

TEST_P(StopKey, IsAKeyWithoutJobControl) {
  Pty pty(image_, Start::job, {"TERM=xterm", "TERMINFO=/nonexistent"}, GetParam().quirks);
  pty.read_until(name_prompt);
  pty.send("HELL9\r50\r");
  pty.read_until("Bad file size!\r\n");
  pty.send(GetParam().key);
  EXPECT_EQ(pty.wait(), 1) << "the key did not end the wait";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopKey,
    testing::Values(StopKeyCase{"ctrl_z_without_job_control", {.stop_ignored = true}, "\x1a"},
                    StopKeyCase{"ctrl_at_with_no_suspend_character",
                                {.suspend_disabled = true},
                                std::string(1, '\0')}),
    [](const testing::TestParamInfo<StopKeyCase>& info) { return info.param.name; });

// Ctrl-@ (Ctrl-Space) sends a 0 byte: it is a key, the console's 0, 03h.
TEST_F(Terminal, CtrlAtEndsTheWait) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  pty.send("HEL4\r200\r");
  pty.read_until("File not found.\r\n");
  pty.send(std::string(1, '\0'));
  EXPECT_EQ(pty.wait(), 1);
}

// A terminal left non-blocking: the keys are waited for.
TEST_F(Terminal, NonBlockingTerminalIsWaitedFor) {
  Pty pty(image_, Start::session, {"TERM=xterm", "TERMINFO=/nonexistent"}, {.nonblocking = true});
  pty.read_until(name_prompt);
  usleep(200 * 1000);
  pty.send("HELL9\r200\rHI\r");
  pty.read_until("Done.\r\n");
  pty.send("x");
  EXPECT_EQ(pty.wait(), 0);
  EXPECT_EQ(process::read_file(image_).substr(hello.data_start(), 3), std::string("HI\0", 3));
}

// SIGSTOP cannot be caught: the shell puts the terminal back, and the
// program makes it raw again when it continues.
TEST_F(Terminal, ContinueAfterAnUncaughtStop) {
  Pty pty(image_, Start::job);
  pty.read_until(name_prompt);
  pty.signal(SIGSTOP);
  ASSERT_TRUE(pty.stopped());
  pty.put_back_settings();
  pty.signal(SIGCONT);
  EXPECT_TRUE(pty.becomes_raw());
}

// Ctrl-S is a key, not a stop of the terminal's output.
TEST_F(Terminal, CtrlSDoesNotFreezeTheTerminal) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  pty.send("HE\x13LL9\r");
  EXPECT_NE(pty.read_until("HELLO\r\n" + size_prompt).find("HELLO\r\n" + size_prompt),
            std::string::npos);
}

TEST_F(Terminal, DumbTerminalGetsLineEndsForClearing) {
  Pty pty(image_, Start::session, {"TERM=dumb", "TERMINFO=/usr/share/terminfo"});
  std::string shown = pty.read_until(name_prompt);
  EXPECT_EQ(shown, "\r\n" + banner + "\r\n" + name_prompt);
}

// A terminfo entry that is no regular file (a FIFO nobody writes) is passed
// over as a missing one is, instead of hanging the start.
TEST_F(Terminal, TerminfoEntryThatIsNoFileIsPassedOver) {
  std::string terminfo = dir_.path("terminfo");
  ASSERT_EQ(mkdir(terminfo.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((terminfo + "/x").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((terminfo + "/x/x").c_str(), 0644), 0);
  Pty pty(image_, Start::session, {"TERM=x", "TERMINFO=" + terminfo});
  std::string shown = pty.read_until(name_prompt);
  EXPECT_EQ(shown, xterm_clear + banner + xterm_clear + name_prompt);
}

// The numeric keypad in application mode types digits, the point and Enter.
TEST_F(Terminal, ApplicationKeypad) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  pty.send("HELL\x1bOy\x1bOM");  // keypad 9 is O in letter mode
  pty.read_until("HELLO\r\n" + size_prompt);
  pty.send("\x1bOr\x1bOp\x1bOp\x1bOn\x1bOM");
  std::string shown = pty.read_until(string_prompt);
  EXPECT_NE(shown.find(size_prompt + "200.\r\n"), std::string::npos) << shown;
}

// The letters the keypad types with its digit keys type themselves in
// letter mode, in the case toggle's case; in digit mode they are ignored.
TEST_F(Terminal, PcLettersOfTheDigitKeys) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  pty.send("hello\r");
  pty.read_until("HELLO\r\n" + size_prompt);
  pty.send("200\r");
  pty.read_until(string_prompt);
  pty.send("Mz\x1b[Zm7\r");
  pty.read_until("MZ7\r\nDone.\r\n");
  pty.send("x");
  EXPECT_EQ(pty.wait(), 0);
  EXPECT_EQ(process::read_file(image_).substr(hello.data_start(), 4), std::string("MZ7\0", 4));
}

// Keys the editor does not use still end the wait after a message.
TEST_F(Terminal, AnyKeyEndsTheWait) {
  for (const char* key : {"\x1b[A", "\x1b[5~", "\x1bOP", "\x1bx", "\x1b[24~"}) {
    Pty pty(image_);
    pty.read_until(name_prompt);
    pty.send("HEL4\r200\r");
    pty.read_until("File not found.\r\n");
    pty.send(key);
    EXPECT_EQ(pty.wait(), 1) << testing::PrintToString(std::string(key));
  }
}

TEST_F(Terminal, SigtermRestoresSettings) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGBUS}) {
    Pty pty(image_);
    pty.read_until(name_prompt);
    ASSERT_TRUE(pty.raw());
    pty.send("HE");
    pty.read_until("HE");
    pty.signal(signal_number);
    // A hang-up is the terminal closed: status 2, as when a read sees it.
    EXPECT_EQ(pty.wait(), signal_number == SIGHUP ? 2 : 128 + signal_number);
    EXPECT_TRUE(pty.settings_restored()) << strsignal(signal_number);
  }
  EXPECT_EQ(process::read_file(image_), before_);
}

// The signals held over the save act again once it is done: one at the last
// key wait ends the program, with the terminal put back.
TEST_F(Terminal, SigtermAfterTheSave) {
  Pty pty(image_);
  pty.read_until(name_prompt);
  pty.send("HELL9\r200\rHI\r");
  pty.read_until("Done.\r\n");
  pty.signal(SIGTERM);
  EXPECT_EQ(pty.wait(), 128 + SIGTERM);
  EXPECT_TRUE(pty.settings_restored());
  EXPECT_EQ(process::read_file(image_), saved_);
}

}  // namespace

namespace {

// An interactive bash on a terminal of its own, with job control: lines
// typed at its prompt, and what it shows.
class Shell {
 public:
  explicit Shell(const std::string& image) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      const std::string memory = "DIDI_MEMORY=" + image;
      const char* envp[] = {"TERM=xterm",   "TERMINFO=/nonexistent", "PS1=$ ",
                            memory.c_str(), "PATH=/usr/bin:/bin",    nullptr};
      execle("/bin/bash", "bash", "--norc", "--noprofile", "-i", nullptr, envp);
      _exit(127);
    }
  }
  ~Shell() {
    if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    if (master_ >= 0) close(master_);
  }
  // didi started at the prompt, "HE" typed, and stopped by a typed Ctrl-Z.
  void start_and_stop_didi() {
    shown_once("$ ");
    type(std::string(DIDI_BINARY) + "\r");
    shown_once(name_prompt);
    type("HE\x1a");
    shown_once("Stopped");
  }
  void type(const std::string& text) {
    ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // What it has shown, once it shows text (or a few seconds pass).
  std::string shown_once(const std::string& text) {
    return process::read_while(master_, output_,
                               [&] { return output_.find(text) == std::string::npos; });
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
};

// Stopped with Ctrl-Z, then ended with the shell's kill %1 (SIGTERM, then
// SIGCONT): continued in the background, the program leaves the terminal
// alone, and the pending SIGTERM ends it.
TEST_F(Terminal, KillAfterCtrlZEndsTheJob) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash: job control is not tried";
  Shell shell(image_);
  shell.start_and_stop_didi();
  // The marker is the shell's output, not the echo of what was typed.
  shell.type("kill %1; sleep 0.5; jobs; echo END-$((6 * 7))\r");
  std::string shown = shell.shown_once("END-42");
  std::string after = shown.substr(shown.rfind("kill %1"));
  EXPECT_NE(after.find("Terminated"), std::string::npos) << after;
  EXPECT_EQ(after.find("Stopped"), std::string::npos) << after;
}

// Stopped with Ctrl-Z, sent to the background with bg (where its read of
// the terminal stops it again, SIGTTIN, and it leaves the terminal's settings
// alone, whose change would stop it with SIGTTOU: bash in POSIX mode names the
// signal), then brought back with fg: the entry goes on in raw mode.
TEST_F(Terminal, BackgroundThenForegroundGoesOn) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash: job control is not tried";
  Shell shell(image_);
  shell.start_and_stop_didi();
  shell.type("set -o posix; bg; sleep 1; jobs; set +o posix; echo JOBS-$((6 * 7))\r");
  std::string shown = shell.shown_once("JOBS-42");
  std::string jobs = shown.substr(shown.rfind("set -o posix"));
  EXPECT_NE(jobs.find("Stopped(SIGTTIN)"), std::string::npos) << jobs;
  EXPECT_EQ(jobs.find("SIGTTOU"), std::string::npos) << jobs;
  shell.type("fg\r");
  shell.shown_once("HE");
  shell.type("LL9\r");
  shown = shell.shown_once(size_prompt);
  EXPECT_NE(shown.rfind(size_prompt), std::string::npos) << shown;
  shell.type("200\rHI\rx");
  shell.type("echo END-$((6 * 7))\r");
  shell.shown_once("END-42");
  EXPECT_TRUE(image() == saved_) << "the string was not saved";
}

}  // namespace
