// KEYS FILE: puts the key codes in FILE into the BIOS keyboard buffer, as if
// they were typed: a 0 byte and a scan code make one extended key, 0 0 and a
// character and a scan code one key with both given (Ctrl-C is 0 0 3 2Eh), any
// other byte a key with that character. The buffer holds 15 keys.
#include "helper.h"

extern "C" void dos_main() {
  uint16_t handle = dos_open(helper::argument(), dos::for_reading);
  if (dos_failed(handle)) helper::fail("KEYS: cannot open the file\r\n");
  uint8_t codes[64];
  uint16_t count = dos_read(handle, codes, sizeof codes);
  dos_close(handle);
  if (dos_failed(count)) helper::fail("KEYS: cannot read the file\r\n");
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t key = codes[i];
    if (codes[i] == 0 && i + 1 < count) {
      ++i;
      if (codes[i] == 0 && i + 2 < count) {
        key = static_cast<uint16_t>(codes[i + 2] << 8 | codes[i + 1]);
        i = static_cast<uint16_t>(i + 2);
      } else {
        key = static_cast<uint16_t>(codes[i] << 8);
      }
    }
    if (!bios_stuff_key(key)) helper::fail("KEYS: the keyboard buffer is full\r\n");
  }
  dos_terminate(0);
}
