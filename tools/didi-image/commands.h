// The subcommands of didi-image. Each returns the process's exit status.
#pragma once
#include <string>
#include <vector>

using Args = std::vector<std::string>;

// Exit statuses.
constexpr int status_ok = 0;
constexpr int status_not_found = 1;
constexpr int status_usage = 2;

int command_new(const Args& args);
int command_add(const Args& args);
int command_list(const Args& args);
int command_show(const Args& args);
