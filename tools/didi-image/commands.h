// The subcommands of didi-image. Each returns the process's exit status.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Exit statuses.
constexpr int status_ok = 0;
constexpr int status_not_found = 1;
constexpr int status_usage = 2;   // the command line is wrong
constexpr int status_failed = 2;  // refused, or the host failed: nothing was done

// An image that new makes without --size.
constexpr uint64_t default_image_size = uint64_t{1} << 20;

// A command line as getopt_long took it apart: the operands after the
// command, and the options, wherever they stood.
struct Invocation {
  std::vector<std::string> operands;
  std::optional<std::string> size;  // --size
  std::optional<std::string> at;    // --at
  bool force = false;               // --force
  bool hex = false;                 // --hex
  std::optional<std::string> gdb;   // --gdb: a running machine stands for IMAGE
};

// The options a command takes; any other that was given is a usage error.
struct Accepted {
  bool size = false, at = false, force = false, hex = false, gdb = false;
};

struct Command {
  const char* name;
  int (*run)(const Invocation&);
  bool changes;  // its output only reports a change already made
  Accepted accepted;
  size_t operand_count;
  std::string usage;    // its synopsis
  std::string summary;  // what it does, for the help; '\n' breaks a line
};

// The command of that name, or none.
const Command* find_command(const std::string& name);

// The help's lines for the commands, and their names as a list.
std::string command_help();
std::string command_names();

// Runs a command once its options and operands are found right; a failure
// is one line on standard error and status 2.
int run_command(const Command& command, const Invocation& invocation);
