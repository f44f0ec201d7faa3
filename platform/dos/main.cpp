// DIDI.COM: the dialogue on the DOS console. DIDI /? shows what it does and
// ends; other arguments are ignored, as they always were (DOSBox's LOADFIX,
// for one, hands a program its own name as an argument).
#include "console.h"
#include "dos.h"
#include "host.h"
#include "machine.h"
#include "ownmem.h"
#include "zudovor.h"

namespace {

// Short: DIDI.COM must stay within 4 KiB.
const char usage[] =
    "Usage: DIDI [/?]\r\n"
    "Saves an example string in a BASIC memory file.\r\n"
    "Keys: A-Z; 0-9 give ZUVWPQRMNO in letter mode, '.' a space.\r\n"
    "Enter/F6 ends an entry, Tab case, Shift+Tab mode, Left/Backspace/Del erase.\r\n"
    "Enter, Enter, a key: leave unsaved. Errorlevel 0 saved, 1 refused, 2 failed.\r\n";

// Whether the command tail in the PSP starts with /?.
bool help_asked() {
  const char* at = reinterpret_cast<const char*>(machine::psp_tail);
  const char* end = at + *reinterpret_cast<const uint8_t*>(machine::psp_tail_length);
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  return end - at >= 2 && at[0] == '/' && at[1] == '?';
}

}  // namespace

extern "C" void dos_main() {
  if (help_asked()) {
    uint16_t length = sizeof usage - 1;
    bool shown = dos_write(machine::stdout_handle, usage, length) == length && critical_error == 0;
    dos_terminate(shown ? 0 : 2);
  }
  didi::find_own_memory();
  didi::start_console();
  didi::exit(didi::main());
}
