// didi-image: makes memory images for didi, lays memory files in them and
// shows what they hold.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command_failure.h"
#include "commands.h"
#include "descriptors.h"
#include "new_image.h"
#include "stub_address.h"

namespace {

std::string usage() {
  return "Usage: didi-image COMMAND IMAGE ...\n"
         "Makes memory images for didi, lays memory files in them and shows what they hold.\n"
         "\n" +
         command_help() +
         "\n"
         "With --gdb HOST:PORT in place of IMAGE, list and show read the memory of a\n"
         "running machine in real mode through its GDB stub (QEMU's -gdb), which is\n"
         "stopped only while it is read.\n"
         "\n"
         "Options may stand anywhere, as --size=BYTES or --size BYTES; -- ends them.\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "Exit status: 0 done, 1 no such memory file, 2 bad usage or a refusal.\n";
}

// The status once standard output is written out: output that was lost
// fails a command that shows things; after a change it is only reported.
int with_output_checked(int status, bool changed) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  const char* reason = std::strerror(errno);
  if (changed && status == status_ok) {
    say("", "the image was changed, but not all output could be written", reason);
    return status;
  }
  say("", "cannot write to standard output", reason);
  return status_failed;
}

enum OptionCode { size_option = 256, at_option, force_option, hex_option, gdb_option };

const option options[] = {{"help", no_argument, nullptr, 'h'},
                          {"version", no_argument, nullptr, 'V'},
                          {"size", required_argument, nullptr, size_option},
                          {"at", required_argument, nullptr, at_option},
                          {"force", no_argument, nullptr, force_option},
                          {"hex", no_argument, nullptr, hex_option},
                          {"gdb", required_argument, nullptr, gdb_option},
                          {nullptr, 0, nullptr, 0}};

[[noreturn]] void usage_error(const std::string& what) {
  say("", what);
  std::fputs("Try 'didi-image --help' for more information.\n", stderr);
  std::exit(status_usage);
}

// A stub's address is checked before anything is connected.
void check_stub_address(const char* text) {
  gdb::StubAddress address;
  if (const char* why_not = gdb::parse_stub_address(text, &address)) {
    usage_error(std::string("invalid argument '") + text + "' for '--gdb': " + why_not);
  }
}

// What getopt_long could not take, named as GNU tools name it.
[[noreturn]] void bad_option(char** argv) {
  const char* given = argv[optind - 1];
  if (optopt == 0) usage_error(std::string("unrecognized option '") + given + "'");
  bool long_form = std::strncmp(given, "--", 2) == 0;
  for (const option& o : options) {
    if (o.name == nullptr || o.val != optopt) continue;
    if (o.has_arg == required_argument) {
      usage_error(std::string("option '--") + o.name + "' requires an argument");
    }
    if (long_form) usage_error(std::string("option '--") + o.name + "' doesn't allow an argument");
  }
  usage_error(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
}

// Takes argv apart: the command and its operands, the options wherever they
// stand. --help and --version are answered here.
Invocation parse(int argc, char** argv, std::string* command) {
  Invocation invocation;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":hV", options, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        std::fputs(usage().c_str(), stdout);
        std::exit(with_output_checked(status_ok, false));
      case 'V':
        std::fputs("didi-image " DIDI_VERSION "\n", stdout);
        std::exit(with_output_checked(status_ok, false));
      case size_option:
        invocation.size = optarg;
        break;
      case at_option:
        invocation.at = optarg;
        break;
      case force_option:
        invocation.force = true;
        break;
      case hex_option:
        invocation.hex = true;
        break;
      case gdb_option:
        check_stub_address(optarg);
        invocation.gdb = optarg;
        break;
      default:
        bad_option(argv);
    }
  }
  if (optind == argc) usage_error("a command is needed: " + command_names());
  *command = argv[optind];
  invocation.operands.assign(argv + optind + 1, argv + argc);
  return invocation;
}

}  // namespace

int main(int argc, char** argv) {
  remove_temporary_on_signals();
  didi::guard_standard_descriptors();
  if (didi::was_closed(STDOUT_FILENO)) {
    say("", "standard output is closed");
    return status_failed;
  }
  // A write past a file size limit then fails with EFBIG, and the half
  // written block is put back, instead of the process being killed.
  std::signal(SIGXFSZ, SIG_IGN);
  // Output into a closed pipe then fails with EPIPE, and the lost-output rule
  // gives the status, instead of the process being killed half way.
  std::signal(SIGPIPE, SIG_IGN);
  std::string name;
  Invocation invocation = parse(argc, argv, &name);
  const Command* command = find_command(name);
  if (command == nullptr) usage_error("unknown command '" + name + "'");
  return with_output_checked(run_command(*command, invocation), command->changes);
}
