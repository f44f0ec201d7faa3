// didi-image: makes memory images for didi, lays memory files in them and
// shows what they hold.
#include <cstdio>
#include <cstring>

#include "commands.h"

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
};

constexpr Command commands[] = {
    {"new", command_new}, {"add", command_add}, {"list", command_list}, {"show", command_show}};

bool wants_help(const Args& args) {
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Args args(argv + 1, argv + argc);
  if (wants_help(args)) {
    std::fputs(usage, stdout);
    return status_ok;
  }
  if (args.empty()) {
    std::fputs(usage, stderr);
    return status_usage;
  }
  for (const Command& command : commands) {
    if (args[0] == command.name) return command.run(Args(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr, "didi-image: unknown command %s\n%s", args[0].c_str(), usage);
  return status_usage;
}
