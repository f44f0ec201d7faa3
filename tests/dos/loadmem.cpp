// LOADMEM FILE: copies FILE into real memory from linear 0x1C000 on.
#include "helper.h"
#include "region.h"

extern "C" void dos_main() {
  uint16_t handle = dos_open(helper::argument(), dos::for_reading);
  if (dos_failed(handle)) helper::fail("LOADMEM: cannot open the file\r\n");
  if (!region::transfer(true, handle)) helper::fail("LOADMEM: the file is too short\r\n");
  dos_close(handle);
  dos_terminate(0);
}
