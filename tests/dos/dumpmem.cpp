// DUMPMEM FILE: writes real memory from linear 0x1C000 on into FILE.
#include "helper.h"
#include "region.h"

extern "C" void dos_main() {
  uint16_t handle = dos_create(helper::argument());
  if (dos_failed(handle)) helper::fail("DUMPMEM: cannot create the file\r\n");
  if (!region::transfer(false, handle)) helper::fail("DUMPMEM: cannot write the file\r\n");
  dos_close(handle);
  dos_terminate(0);
}
