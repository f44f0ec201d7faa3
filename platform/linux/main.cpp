// Process entry on Linux: the memory image first, then the dialogue.
#include <stdlib.h>

#include "console.h"
#include "host.h"
#include "zudovor.h"

int main() {
  const char* path = getenv("DIDI_MEMORY");
  didi::open_memory_image(path != nullptr && *path != 0 ? path : "memory.img");
  didi::start_console();
  didi::exit(didi::main());
}
