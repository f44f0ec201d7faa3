// DIDI.COM: the dialogue on the DOS console.
#include "console.h"
#include "host.h"
#include "memory_window.h"
#include "zudovor.h"

extern "C" void dos_main() {
  didi::find_own_memory();
  didi::start_console();
  didi::exit(didi::main());
}
