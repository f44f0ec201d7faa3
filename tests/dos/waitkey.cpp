// WAITKEY [ADDRESS]: waits for a key typed at the console and ends. Run by
// TESTRUN, it keeps a machine running with the memory a test laid while the
// test reaches that memory through QEMU's debugging stub. The key C first
// adds 1 to the byte at linear ADDRESS (hex), as the BASIC system changing a
// memory file under the program, and waits for the next key.
#include <i86.h>

#include "helper.h"

namespace {

uint32_t hex_of(const char* text) {
  uint32_t value = 0;
  for (; *text != 0; ++text) {
    char c = *text;
    uint8_t digit = static_cast<uint8_t>(c >= 'A' ? (c & 0xDF) - 'A' + 10 : c - '0');
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace

extern "C" void dos_main() {
  uint32_t address = hex_of(helper::argument());
  while ((bios_read_key() & 0xDF) == 'C') {
    uint8_t __far* byte = static_cast<uint8_t __far*>(
        MK_FP(static_cast<uint16_t>(address >> 4), static_cast<uint16_t>(address & 0xF)));
    *byte = static_cast<uint8_t>(*byte + 1);
  }
  dos_terminate(0);
}
