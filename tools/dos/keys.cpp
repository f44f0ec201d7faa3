// KEYS FILE: puts the key codes in FILE into the BIOS keyboard buffer, as if
// they were typed: a 0 byte and a scan code make one extended key, any other
// byte a key with that character. The buffer holds 15 keys.
#include "dos_start.h"
#include "helper.h"

namespace {

// Returns false when the keyboard buffer is full.
bool type_key(uint8_t character, uint8_t scan) {
  uint16_t ax;
  __asm__ volatile("int $0x16"
                   : "=a"(ax)
                   : "a"(uint16_t{0x0500}), "c"(uint16_t(scan << 8 | character)));
  return (ax & 0xFF) == 0;
}

}  // namespace

extern "C" void dos_main() {
  uint16_t handle = dos::open_read(helper::argument());
  if (handle == 0xFFFF) helper::fail("KEYS: cannot open the file\r\n");
  uint8_t codes[64];
  uint16_t count = dos::read(handle, codes, sizeof codes);
  dos::close(handle);
  for (uint16_t i = 0; i < count; ++i) {
    bool extended = codes[i] == 0 && i + 1 < count;
    bool typed = extended ? type_key(0, codes[++i]) : type_key(codes[i], 0);
    if (!typed) helper::fail("KEYS: the keyboard buffer is full\r\n");
  }
  dos::terminate(0);
}
