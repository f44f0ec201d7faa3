// The memory of a running machine, through its GDB stub (as didi --gdb
// reaches it), for the commands that only read: stopped while it is read,
// and left running at once, whatever happens.
#pragma once
#include <string>

#include "layout.h"

// The bytes a memory file found in the scan can reach, at their linear
// addresses (what lies below them is given as zeros). Throws a Failure.
image::Bytes live_memory(const std::string& address);
