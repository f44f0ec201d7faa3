// LOADMEM FILE: copies FILE into real memory from linear 0x1C000 on.
#include "dos_start.h"
#include "helper.h"
#include "region.h"

extern "C" void dos_main() {
  uint16_t handle = dos::open_read(helper::argument());
  if (handle == 0xFFFF) helper::fail("LOADMEM: cannot open the file\r\n");
  if (!region::transfer(dos::read_function, handle))
    helper::fail("LOADMEM: the file is too short\r\n");
  dos::close(handle);
  dos::terminate(0);
}
