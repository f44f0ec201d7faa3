// The subcommands of didi-image. Each returns the process's exit status.
#pragma once
#include <optional>
#include <string>
#include <vector>

// Exit statuses.
constexpr int status_ok = 0;
constexpr int status_not_found = 1;
constexpr int status_usage = 2;

// A command line as getopt_long took it apart: the operands after the
// command, and the options, wherever they stood.
struct Invocation {
  std::vector<std::string> operands;
  std::optional<std::string> size;  // --size
  std::optional<std::string> at;    // --at
  bool force = false;               // --force
  bool hex = false;                 // --hex
};

// The options a command takes; any other that was given is a usage error.
struct Accepted {
  bool size = false, at = false, force = false, hex = false;
};

struct Command {
  const char* name;
  int (*run)(const Invocation&);
  bool changes;  // its output only reports a change already made
  Accepted accepted;
  size_t operand_count;
  const char* usage;
};

// The command of that name, or none.
const Command* find_command(const std::string& name);

// Runs a command once its options and operands are found right; a failure
// is one line on standard error and status 2.
int run_command(const Command& command, const Invocation& invocation);
