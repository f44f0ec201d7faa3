// DIDI.COM: the dialogue on the DOS console.
#include "console.h"
#include "host.h"
#include "zudovor.h"

extern "C" void dos_main() {
  didi::start_console();
  didi::exit(didi::main());
}
