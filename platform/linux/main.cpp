// Process entry on Linux: the command line, the memory, then the dialogue.
#include <unistd.h>

#include "arguments.h"
#include "commit.h"
#include "console.h"
#include "descriptors.h"
#include "failure.h"
#include "memory_backend.h"
#include "signals.h"
#include "zudovor.h"

int main(int argc, char** argv) {
  didi::catch_signals_sent_to_end();
  didi::guard_standard_descriptors();
  didi::Memory memory = didi::memory_from_arguments(argc, argv);
  // Keys cannot be read from, nor the dialogue shown on, a closed descriptor.
  if (didi::was_closed(STDIN_FILENO))
    didi::host_failure(nullptr, "standard input is closed", nullptr);
  if (didi::was_closed(STDOUT_FILENO))
    didi::host_failure(nullptr, "standard output is closed", nullptr);
  if (memory.stub != nullptr) {
    didi::open_memory_live(memory.stub);
  } else {
    didi::open_memory_image(memory.image);
  }
  didi::start_console();
  didi::exit(didi::main());
}
