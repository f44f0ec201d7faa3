// Both Linux programs where the kernel lets them down or a signal comes at
// the worst moment: status 2 leaves the image as it was, and says so when it
// cannot; a failed add or new leaves nothing behind; a hang-up gives 2
// before the save and 0 after it; a held lock is waited for with a word, and
// not for ever. Faults the kernel gives on no demand (EIO from a sync, a
// failing second write, a slow sync) are injected with strace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "hello_image.h"
#include "keypad_keys.h"
#include "layout.h"
#include "named_cases.h"
#include "process.h"
#include "scenarios.h"
#include "tool_check.h"

namespace {

using cases::PrintTo;
using keypad::enter;

const std::string& hello_keys = hello_image::keys;
const char* const strace = "/usr/bin/strace";
const char* const not_put_back =
    "; the old bytes could not be put back: the data area may hold part of the string\n";

class Faults : public hello_image::Test {
 protected:
  // The same under strace, injecting faults into the syscalls named.
  // LeakSanitizer cannot work under ptrace, and is left out there.
  // With only_on, only the calls on that file are traced, and so tampered
  // with: a count of reads then leaves out the dynamic loader's own.
  process::Result injected(const std::vector<std::string>& injections, const std::string& command,
                           const std::string& keys = "", const std::string& only_on = "") {
    // strace tampers only with the calls it traces.
    std::string traced = "fdatasync,fsync,pwrite64", options;
    if (!only_on.empty()) options += " -P '" + only_on + "'";
    for (const auto& injection : injections) {
      traced += "," + injection.substr(0, injection.find(':'));
      options += " -e inject=" + injection;
    }
    return shell("ASAN_OPTIONS=detect_leaks=0 " + std::string(strace) +
                     " -f -qq -o /dev/null -e trace=" + traced + options + " " + command,
                 keys);
  }
};

class Injected : public Faults {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(access(strace, X_OK) == 0,
                 "strace is missing: faults are not injected into the save");
    Faults::SetUp();
  }
};

// The save's sync fails, and the old bytes go back, or cannot; or its check
// cannot read the image, and says why.
struct SaveFault {
  const char* name;
  std::vector<std::string> injections;
  const char* error_end;
  bool untouched;
};

class FailedSave : public Injected, public testing::WithParamInterface<SaveFault> {};

TEST_P(FailedSave, SaysWhetherTheOldBytesAreBack) {
  process::Result r = injected(GetParam().injections, "\"$0\" \"$1\"", hello_keys, image_);
  EXPECT_EQ(r.status, 2);
  std::string start = "didi: " + image_ + ": cannot save the example string: Input/output error";
  EXPECT_EQ(r.err, start + GetParam().error_end);
  if (GetParam().untouched) {
    EXPECT_TRUE(image() == before_) << "the old bytes are not back";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Syncs, FailedSave,
    testing::Values(SaveFault{"old_bytes_back",
                              {"fdatasync:error=EIO:when=1"},
                              "; the old bytes were put back\n",
                              true},
                    SaveFault{"their_write_fails",
                              {"fdatasync:error=EIO:when=1", "pwrite64:error=EIO:when=2+"},
                              not_put_back,
                              false},
                    SaveFault{"their_sync_fails", {"fdatasync:error=EIO"}, not_put_back, false},
                    // The first read is the view's; the second, the check's.
                    SaveFault{"check_cannot_read", {"pread64:error=EIO:when=2"}, "\n", true}),
    cases::Named());

// A file system that cannot reserve space: the fallocate call is not
// supported, and glibc's own way round it (which asks fstatfs first) fails
// too, so that posix_fallocate says EOPNOTSUPP. The save and add go on.
const std::vector<std::string> no_fallocate = {"fallocate:error=EOPNOTSUPP",
                                               "fstatfs:error=EOPNOTSUPP"};

TEST_F(Injected, SaveWithoutFallocate) {
  process::Result r = injected(no_fallocate, "\"$0\" \"$1\" >/dev/null", hello_keys);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(image() == saved_);
}

TEST_F(Injected, AddWithoutFallocate) {
  process::Result r = injected(no_fallocate, "\"$2\" add \"$1\" DATA 100 --at 0x1D000 >/dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(shell("\"$2\" list \"$1\"").out.find("\"DATA\""), std::string::npos);
}

// add's sync fails: the block is taken out again, or it says it cannot be.
TEST_F(Injected, FailedAddLeavesNoBlock) {
  std::string listed = shell("\"$2\" list \"$1\"").out;
  process::Result r =
      injected({"fdatasync:error=EIO:when=1"}, "\"$2\" add \"$1\" DATA 100 --at 0x1D000");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "didi-image: " + image_ + ": cannot write the memory file: Input/output error\n");
  EXPECT_TRUE(image() == before_) << "the block stayed";
  EXPECT_EQ(shell("\"$2\" list \"$1\"").out, listed);
  r = injected({"fdatasync:error=EIO"}, "\"$2\" add \"$1\" DATA 100 --at 0x1D000");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the old bytes could not be put back"), std::string::npos) << r.err;
}

// Runs didi with its process id in $1.pid, as a job of the shell's.
const char* const didi_with_pid = "sh -c 'echo $$ >\"$1.pid\"; exec \"$0\" \"$1\"' \"$0\" \"$1\"";

pid_t pid_in(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::string text = process::read_file(path);
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    usleep(10 * 1000);
  }
  return -1;
}

// A signal sent while add's write fails and its old bytes cannot go back
// waits for the line that says so: status 2, not the signal's.
TEST_F(Injected, SignalDuringAFailedAddWaitsForItsLine) {
  std::thread send([this] {
    pid_t pid = pid_in(image_ + ".pid");
    usleep(400 * 1000);  // inside the first slowed sync
    if (pid > 0) kill(pid, SIGTERM);
  });
  process::Result r = injected({"fdatasync:error=EIO:delay_enter=1000000"},
                               "sh -c 'echo $$ >\"$1.pid\"; exec \"$2\" add \"$1\" DATA 100 --at "
                               "0x1D000' \"$0\" \"$1\" \"$2\"");
  send.join();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "didi-image: " + image_ +
                       ": cannot write the memory file: Input/output error; the old bytes could "
                       "not be put back: the image may hold part of the memory file\n");
}

// A hang-up while the string is being synced acts once it is on storage:
// the run has succeeded.
TEST_F(Injected, HangUpDuringTheSyncAfterTheWrite) {
  std::thread hang_up([this] {
    pid_t pid = pid_in(image_ + ".pid");
    usleep(400 * 1000);  // inside the save's slowed sync
    if (pid > 0) kill(pid, SIGHUP);
  });
  process::Result r = injected({"fdatasync:delay_enter=1500000"},
                               std::string(didi_with_pid) + " >/dev/null", hello_keys);
  hang_up.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(image() == saved_) << "the string is not saved";
}

// Every signal that would end the program, sent once the string is written
// and before it is synced, acts only when the sync is done (the trace shows
// it after the sync's result); the string is on disk, and a hang-up is
// success.
struct HeldCase {
  const char* name;
  int signal_number;
  int status;
};

class HeldSignal : public Injected, public testing::WithParamInterface<HeldCase> {};

TEST_P(HeldSignal, ActsAfterTheSync) {
  const HeldCase& c = GetParam();
  std::thread send([&] {
    pid_t pid = pid_in(image_ + ".pid");
    usleep(400 * 1000);  // while the save's write is slowed
    if (pid > 0) kill(pid, c.signal_number);
  });
  process::Result r = shell("ASAN_OPTIONS=detect_leaks=0 " + std::string(strace) +
                                " -f -qq -o \"$1.trace\" -e trace=pwrite64,fdatasync"
                                " -e inject=pwrite64:delay_exit=1500000 " +
                                didi_with_pid + " >/dev/null",
                            hello_keys);
  send.join();
  EXPECT_EQ(r.status, c.status) << r.err;
  std::string trace = process::read_file(image_ + ".trace");
  size_t synced = trace.find(" = 0", trace.find("fdatasync("));
  size_t signalled = trace.find("--- SIG");
  ASSERT_NE(signalled, std::string::npos) << trace;
  EXPECT_LT(synced, signalled) << "the signal acted before the sync was done:\n" << trace;
  EXPECT_TRUE(image() == saved_) << "the string is not saved";
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignal,
                         testing::Values(HeldCase{"sigterm", SIGTERM, 128 + SIGTERM},
                                         HeldCase{"sigint", SIGINT, 128 + SIGINT},
                                         HeldCase{"sighup", SIGHUP, 0},
                                         HeldCase{"sigquit", SIGQUIT, 128 + SIGQUIT},
                                         HeldCase{"sigrtmin", SIGRTMIN, 128 + SIGRTMIN},
                                         HeldCase{"sigrtmax", SIGRTMAX, 128 + SIGRTMAX}),
                         cases::Named());

// Whatever the keys come from, a hang-up gives its status: 2 and a line
// before the save, with the image as it was.
TEST_F(Faults, HangUpWithKeysFromAPipe) {
  process::write_file(image_ + ".first", "HELL9" + enter);
  std::thread hang_up([this] {
    pid_t pid = pid_in(image_ + ".pid");
    usleep(300 * 1000);
    if (pid > 0) kill(pid, SIGHUP);
  });
  process::Result r =
      shell("{ cat \"$1.first\"; sleep 3; } | " + std::string(didi_with_pid) + " >/dev/null");
  hang_up.join();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "didi: hung up before the string was saved\n");
  EXPECT_TRUE(image() == before_);
}

// A hang-up ignored when the program starts (nohup, a shell's trap) stays
// ignored: the run goes on and saves.
TEST_F(Faults, IgnoredHangUpStaysIgnored) {
  process::write_file(image_ + ".first", "HELL9" + enter);
  process::write_file(image_ + ".rest", "200" + enter + "HI" + enter + "x");
  std::thread hang_up([this] {
    pid_t pid = pid_in(image_ + ".pid");
    usleep(300 * 1000);
    if (pid > 0) kill(pid, SIGHUP);
  });
  process::Result r = shell("trap '' HUP; { cat \"$1.first\"; sleep 1; cat \"$1.rest\"; } | " +
                            std::string(didi_with_pid) + " >/dev/null");
  hang_up.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(image() == saved_);
}

// Output into a pipe whose reader is gone: the lost-output rule, not
// SIGPIPE, gives the status. The signal's default action is given back to
// the program: the test's own process ignores it, and children inherit that.
struct PipeCase {
  const char* name;
  const char* command;
  int status;
  const char* error;
};

class ClosedPipe : public Faults, public testing::WithParamInterface<PipeCase> {};

TEST_P(ClosedPipe, LostOutputRule) {
  process::Result r = shell("{ sleep 0.3; " + std::string(GetParam().command) +
                            "; echo $? >\"$1.status\"; } | true");
  EXPECT_EQ(process::read_file(image_ + ".status"), std::to_string(GetParam().status) + "\n");
  EXPECT_EQ(r.err, std::string("didi-image: ") + GetParam().error + ": Broken pipe\n");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ClosedPipe,
    testing::Values(PipeCase{"add",
                             "env --default-signal=PIPE \"$2\" add \"$1\" DATA 100 --at 0x1D000", 0,
                             "the image was changed, but not all output could be written"},
                    PipeCase{"list", "env --default-signal=PIPE \"$2\" list \"$1\"", 2,
                             "cannot write to standard output"},
                    PipeCase{"show", "env --default-signal=PIPE \"$2\" show \"$1\" HELLO --hex", 2,
                             "cannot write to standard output"}),
    cases::Named());

// An interrupted new leaves no temporary behind, and a long name is no
// reason to refuse.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class NewSignalled : public Injected {
 protected:
  // new IMAGE, with its temporary's sync slowed and signal_number sent
  // inside it; before_exec: shell commands run first in new's own shell.
  process::Result new_signalled(const std::string& image, int signal_number,
                                const std::string& before_exec = "") {
    std::thread send([&] {
      pid_t pid = pid_in(image_ + ".pid");
      usleep(400 * 1000);  // inside the temporary's slowed sync
      if (pid > 0) kill(pid, signal_number);
    });
    process::Result r =
        injected({"fsync:delay_enter=1500000"},
                 "sh -c '" + before_exec + "echo $$ >\"$1.pid\"; exec \"$2\" new \"" + image +
                     "\" --size 0x40000' \"$0\" \"$1\" \"$2\"");
    send.join();
    std::filesystem::remove(image_ + ".pid");
    return r;
  }
};

TEST_F(NewSignalled, InterruptedNewLeavesNothing) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    std::string folder = image_ + ".new";
    std::filesystem::create_directory(folder);
    process::Result r = new_signalled(folder + "/x.img", signal_number);
    EXPECT_EQ(r.status, 128 + signal_number);
    EXPECT_TRUE(folder_entries(folder).empty()) << folder_entries(folder).front();
    std::filesystem::remove_all(folder);
  }
}

// A hang-up ignored when new starts (nohup) stays ignored: new ends its
// work and makes its image.
TEST_F(NewSignalled, IgnoredHangUpDuringNewIsIgnored) {
  process::Result r = new_signalled(image_ + ".x.img", SIGHUP, "trap \"\" HUP; ");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(process::read_file(image_ + ".x.img"), std::string(0x40000, '\0'));
}

// The folder's sync fails once the new image has its name: new says that the
// image is in place, not that nothing was made.
TEST_F(Injected, NewSaysItsImageIsInPlaceWhenTheFolderSyncFails) {
  for (const char* force : {" --force", ""}) {
    SCOPED_TRACE(force);
    std::string path = image_ + (*force != 0 ? "" : ".fresh");
    process::Result r =
        injected({"fsync:error=EIO:when=2"}, "\"$2\" new \"" + path + "\" --size 0x40000" + force);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "didi-image: " + path +
                         ": the new image is in place, but its folder could not be synced: "
                         "Input/output error\n");
    EXPECT_EQ(process::read_file(path), std::string(0x40000, '\0'));
  }
}

// Until the new image's name is on storage, a program that opens it waits
// for its lock.
TEST_F(Injected, NewHoldsTheImageUntilItsFolderIsSynced) {
  process::Result r = injected({"fsync:delay_enter=1500000:when=2"},
                               "\"$2\" new \"$1\" --force --size 0x40000 & sleep 0.5; "
                               "\"$2\" add \"$1\" DATA 100 --at 0x1D000 >/dev/null; echo $?; wait");
  EXPECT_EQ(r.out, "0\n");
  EXPECT_EQ(r.err, "didi-image: waiting for another program to release the memory image\n");
}

// What a new killed where nothing can clean up leaves in the folder, a whole
// temporary or a second name of the image it made, goes at the next new
// there; a temporary whose maker still holds its lock stays.
TEST_F(Faults, NewRemovesWhatAKilledNewLeft) {
  std::string folder = dir_.path("");
  process::write_file(folder + "/.didi-Abc123", std::string(4096, '\0'));
  ASSERT_EQ(link(image_.c_str(), (folder + "/.didi-Def456").c_str()), 0);
  process::write_file(folder + "/.didi-Ghi789", "");
  process::write_file(folder + "/.didi-Jkl0123", "");  // one character more
  process::Result r = shell(
      "flock \"${1%/*}/.didi-Ghi789\" sleep 2 & sleep 0.3; \"$2\" new \"${1%/*}/x.img\"; wait");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder_entries(folder),
            (std::vector<std::string>{".didi-Ghi789", ".didi-Jkl0123", "memory.img", "x.img"}));
  EXPECT_TRUE(image() == before_) << "the image lost its bytes with its second name";
}

TEST_F(Faults, NewTakesALongName) {
  std::string name(250, 'n');
  process::Result r = process::run({DIDI_IMAGE_BINARY, "new", dir_.path(name)}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder_entries(dir_.path("")), (std::vector<std::string>{"memory.img", name}));
}

// The image's lock: a reader lets it go before it prints; didi's save waits
// for it with a word, and at most 10 s.
TEST_F(Faults, ReaderLetsTheLockGoBeforePrinting) {
  shell("\"$2\" add \"$1\" BIG 65000 --at 0x1D000 >/dev/null");
  process::Result r = shell(
      "\"$2\" show \"$1\" BIG --hex | { sleep 2; cat >/dev/null; } & sleep 0.5; "
      "flock -n -x \"$1\" true; echo $?; wait");
  EXPECT_EQ(r.out, "0\n") << "the reader kept the lock while it printed";
}

// A reader's shared lock, as an exclusive one, keeps the save waiting.
TEST_F(Faults, SaveWaitsForAHeldLock) {
  for (const char* held : {"-x", "-s"}) {
    SCOPED_TRACE(held);
    process::write_file(image_, before_);
    process::Result r = shell(std::string("flock ") + held +
                                  " \"$1\" sleep 1 & sleep 0.2; \"$0\" \"$1\" >/dev/null; wait",
                              hello_keys);
    EXPECT_EQ(r.err, "didi: waiting for another program to release the memory image\n");
    EXPECT_TRUE(image() == saved_);
  }
}

// A signal a user sends while the save waits for another program's lock
// ends the wait and the program, with nothing written. (A shell starts a
// background job with SIGINT ignored: SIGTERM and SIGHUP are sent.)
TEST_F(Faults, SignalDuringTheSavesLockWait) {
  const std::string first = "HELL9" + enter + "200" + enter + "H";
  for (const auto& [signal_name, status] :
       {std::pair{"TERM", 128 + SIGTERM}, std::pair{"HUP", 2}}) {
    SCOPED_TRACE(signal_name);
    process::write_file(image_, before_);
    process::write_file(image_ + ".first", first);
    process::write_file(image_ + ".rest", hello_keys.substr(first.size()));
    // The lock is taken once the first keys are in; the signal comes while
    // the save waits for it.
    process::Result r =
        shell(std::string("{ cat \"$1.first\"; sleep 0.3; ") +
              "flock -x \"$1\" sleep 2 >/dev/null 2>&1 & sleep 0.2; " +
              "cat \"$1.rest\"; } | \"$0\" \"$1\" >/dev/null & didi=$!; " + "sleep 1.2; kill -" +
              signal_name + " $didi; wait $didi; echo $?; wait");
    EXPECT_EQ(r.out, std::to_string(status) + "\n") << r.err;
    EXPECT_TRUE(image() == before_) << "written after the signal";
  }
}

// Once the string is saved the lock is let go, not held through the last
// key wait.
TEST_F(Faults, LockIsLetGoAfterTheSave) {
  process::write_file(image_ + ".first", "HELL9" + enter + "200" + enter + "HI" + enter);
  process::Result r = shell(
      "{ cat \"$1.first\"; sleep 0.5; flock -n -x \"$1\" true; echo $? >\"$1.probe\"; "
      "printf x; } | \"$0\" \"$1\" >/dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(process::read_file(image_ + ".probe"), "0\n") << "the lock was still held";
}

// The wait is at most 10 s, at the first read and at the save: the time
// from the lock's wait to the exit, the program's own start and the last
// poll of 20 ms aside, with a margin for a loaded machine.
struct LockedCase {
  const char* name;
  std::string first_keys;  // typed before the lock is taken
  const char* error;
};

class LockHeldTooLong : public Faults, public testing::WithParamInterface<LockedCase> {};

TEST_P(LockHeldTooLong, GivesUpAfterTenSeconds) {
  const LockedCase& c = GetParam();
  process::write_file(image_ + ".first", c.first_keys);
  process::write_file(image_ + ".rest", hello_keys.substr(c.first_keys.size()));
  // The lock is taken once the first keys are in (none: before the start).
  const std::string lock =
      "flock -x \"$1\" sleep 12 >/dev/null 2>&1 & echo $! >\"$1.pid\"; sleep 0.2; "
      "date +%s%N >\"$1.start\"; ";
  process::Result r = shell((c.first_keys.empty() ? lock : "") + "{ cat \"$1.first\"; sleep 0.3; " +
                            (c.first_keys.empty() ? "" : lock) +
                            "cat \"$1.rest\"; } | \"$0\" \"$1\" >/dev/null; status=$?; "
                            "echo $status $(( ($(date +%s%N) - $(cat \"$1.start\")) / 1000000 )); "
                            "kill $(cat \"$1.pid\")");
  int status = -1, waited_ms = -1;
  std::sscanf(r.out.c_str(), "%d %d", &status, &waited_ms);
  EXPECT_EQ(status, 2);
  EXPECT_GE(waited_ms, 9000) << "it gave up too soon";
  EXPECT_LE(waited_ms, 10400) << "it waited past 10 s";
  EXPECT_EQ(r.err, "didi: waiting for another program to release the memory image\ndidi: " +
                       image_ + ": " + c.error + "\n");
  EXPECT_TRUE(image() == before_);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, LockHeldTooLong,
    testing::Values(LockedCase{"at_the_first_read", "",
                               "cannot read the memory image: another program kept it locked"},
                    LockedCase{
                        "at_the_save", "HELL9" + enter + "200" + enter + "H",
                        "cannot save the example string: another program kept the memory image "
                        "locked; nothing was written"}),
    cases::Named());

const char* const saves_nothing =
    "cannot save the example string: the memory image changed while the program waited; "
    "nothing was written";
const char* const adds_nothing =
    "cannot lock the memory image: another file took its name while this program waited; "
    "nothing was done";

// The lock comes on a file that the path no longer names: another took its
// name while the program waited. Neither the save nor an add writes into the
// file let go, which nobody would see again.
struct ReplacedCase {
  const char* name;
  std::string command;  // $0 didi, $1 the image, $2 didi-image
  std::string err;
};

class ReplacedWhileWaiting : public Faults, public testing::WithParamInterface<ReplacedCase> {};

// Holds the lock for a second, then puts a copy in the image's place.
const std::string replace_in_a_second =
    "flock -x \"$1\" sh -c 'sleep 1; cp \"$0\" \"$0.new\"; mv \"$0.new\" \"$0\"' \"$1\" & "
    "sleep 0.2; ";

TEST_P(ReplacedWhileWaiting, NothingIsWritten) {
  const ReplacedCase& c = GetParam();
  process::write_file(image_ + ".first", "HELL9" + enter + "200" + enter);
  process::write_file(image_ + ".rest",
                      hello_keys.substr(("HELL9" + enter + "200" + enter).size()));
  process::Result r = shell(c.command + "; echo $?; wait");
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(r.err, c.err + image_ + ": " +
                       (std::string(c.name) == "save" ? saves_nothing : adds_nothing) + "\n");
  EXPECT_TRUE(image() == before_) << "the image now named changed";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ReplacedWhileWaiting,
    testing::Values(
        ReplacedCase{"save",
                     "{ cat \"$1.first\"; sleep 0.3; " + replace_in_a_second +
                         "cat \"$1.rest\"; wait; } | \"$0\" \"$1\" >/dev/null",
                     "didi: waiting for another program to release the memory image\ndidi: "},
        ReplacedCase{"add",
                     replace_in_a_second + "\"$2\" add \"$1\" NEW 200 --at 0x1D000 >/dev/null",
                     "didi-image: waiting for another program to release the memory "
                     "image\ndidi-image: "}),
    cases::Named());

// An image replaced while didi waits to read it at the start is the one
// the path names: didi reads that one, and saves there.
TEST_F(Faults, ReplacedBeforeTheFirstReadIsReadAnew) {
  process::Result r =
      shell(replace_in_a_second + "\"$0\" \"$1\" >/dev/null; echo $?; wait", hello_keys);
  EXPECT_EQ(r.out, "0\n") << r.err;
  EXPECT_TRUE(image() == saved_) << "the string is not in the image now named";
}

}  // namespace
