// Process entry on Linux: the command line, the memory image, then the dialogue.
#include "arguments.h"
#include "console.h"
#include "host.h"
#include "zudovor.h"

int main(int argc, char** argv) {
  didi::guard_standard_descriptors();
  const char* image = didi::image_from_arguments(argc, argv);
  didi::refuse_closed_standard_descriptors();
  didi::open_memory_image(image);
  didi::start_console();
  didi::exit(didi::main());
}
