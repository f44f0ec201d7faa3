// DUMPMEM FILE: writes real memory from linear 0x1C000 on into FILE.
#include "dos_start.h"
#include "helper.h"
#include "region.h"

extern "C" void dos_main() {
  uint16_t handle = dos::create(helper::argument());
  if (handle == 0xFFFF) helper::fail("DUMPMEM: cannot create the file\r\n");
  if (!region::transfer(dos::write_function, handle))
    helper::fail("DUMPMEM: cannot write the file\r\n");
  dos::close(handle);
  dos::terminate(0);
}
