// didi on a running machine's stub, with its keys in two parts and something
// done between them: the tests of the fake stub and of QEMU's share it.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

#include "process.h"

// Runs didi --gdb stub with first as its keys, then a pause of 1.5 s, then
// rest; once the first part has been read (half a second after didi
// started), calls between with didi's process id (-1 if it was not seen).
// before_exec: shell commands run first, in didi's own shell (a trap).
process::Result didi_in_two_parts(const std::string& didi, const std::string& stub,
                                  const std::string& first, const std::string& rest,
                                  const std::function<void(pid_t)>& between,
                                  const std::string& before_exec = "");
