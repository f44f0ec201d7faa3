// Process entry on Linux: the command line, the memory image, then the dialogue.
#include <unistd.h>

#include "arguments.h"
#include "commit.h"
#include "console.h"
#include "descriptors.h"
#include "failure.h"
#include "memory_image.h"
#include "zudovor.h"

int main(int argc, char** argv) {
  didi::guard_standard_descriptors();
  const char* image = didi::image_from_arguments(argc, argv);
  // Keys cannot be read from, nor the dialogue shown on, a closed descriptor.
  if (didi::was_closed(STDIN_FILENO))
    didi::host_failure(nullptr, "standard input is closed", nullptr);
  if (didi::was_closed(STDOUT_FILENO))
    didi::host_failure(nullptr, "standard output is closed", nullptr);
  didi::open_memory_image(image);
  didi::start_console();
  didi::exit(didi::main());
}
