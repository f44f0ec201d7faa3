// didi-image: makes memory images for didi, lays memory files in them and
// shows what they hold.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "descriptors.h"

namespace {

const char usage[] =
    "usage: didi-image COMMAND IMAGE ...\n"
    "\n"
    "  new IMAGE [--size BYTES] [--force]   make an image of zeros (1 MiB by default)\n"
    "  add IMAGE NAME SIZE [--at ADDRESS]   lay a memory file of SIZE bytes (100..65535);\n"
    "                                       ADDRESS (decimal, 0x hex or SEG:OFS) is where\n"
    "                                       the name begins, by default after the last file\n"
    "  list IMAGE                           the memory files, where didi shows their data\n"
    "  show IMAGE NAME [--hex]              the data area of one memory file\n"
    "\n"
    "Exit status: 0 done, 1 no such memory file, 2 bad usage or a refusal.\n";

struct Command {
  const char* name;
  int (*run)(const Args&);
  bool changes;  // its output only reports a change already made
};

constexpr Command commands[] = {{"new", command_new, true},
                                {"add", command_add, true},
                                {"list", command_list, false},
                                {"show", command_show, false}};

bool wants_help(const Args& args) {
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// The status once standard output is written out: output that was lost
// fails a command that shows things; after a change it is only reported.
int with_output_checked(int status, bool changed) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  const char* reason = std::strerror(errno);
  if (changed && status == status_ok) {
    std::fprintf(stderr,
                 "didi-image: the image was changed, but not all output could be written: %s\n",
                 reason);
    return status;
  }
  std::fprintf(stderr, "didi-image: cannot write to standard output: %s\n", reason);
  return status_usage;
}

}  // namespace

int main(int argc, char** argv) {
  didi::guard_standard_descriptors();
  if (didi::was_closed(STDOUT_FILENO)) {
    std::fputs("didi-image: standard output is closed\n", stderr);
    return status_usage;
  }
  // A write past a file size limit then fails with EFBIG, and the half
  // written block is put back, instead of the process being killed.
  std::signal(SIGXFSZ, SIG_IGN);
  // Output into a closed pipe then fails with EPIPE, and the lost-output rule
  // gives the status, instead of the process being killed half way.
  std::signal(SIGPIPE, SIG_IGN);
  Args args(argv + 1, argv + argc);
  if (wants_help(args)) {
    std::fputs(usage, stdout);
    return with_output_checked(status_ok, false);
  }
  if (args.empty()) {
    std::fputs(usage, stderr);
    return status_usage;
  }
  for (const Command& command : commands) {
    if (args[0] == command.name) {
      int status = command.run(Args(args.begin() + 1, args.end()));
      return with_output_checked(status, command.changes);
    }
  }
  std::fprintf(stderr, "didi-image: unknown command %s\n%s", args[0].c_str(), usage);
  return status_usage;
}
