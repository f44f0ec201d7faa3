// LOADMEM FILE: copies FILE into real memory from linear 0x1C000 on.
#include "dos_start.h"
#include "helper.h"
#include "region.h"

extern "C" void dos_main() {
  uint16_t handle = dos::open_read(helper::argument());
  if (handle == 0xFFFF) helper::fail("LOADMEM: cannot open the file\r\n");
  for (uint16_t i = 0; i < region::pieces; ++i) {
    uint16_t seg = static_cast<uint16_t>(region::first_seg + i * region::piece_paragraphs);
    if (dos::transfer_far(dos::read_function, handle, seg, region::piece_bytes) !=
        region::piece_bytes) {
      helper::fail("LOADMEM: the file is too short\r\n");
    }
  }
  dos::close(handle);
  dos::terminate(0);
}
