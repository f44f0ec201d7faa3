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

int command_new(const Invocation& invocation);
int command_add(const Invocation& invocation);
int command_list(const Invocation& invocation);
int command_show(const Invocation& invocation);
