// DUMPMEM FILE: writes real memory from linear 0x1C000 on into FILE.
#include "dos_start.h"
#include "helper.h"
#include "region.h"

extern "C" void dos_main() {
  uint16_t handle = dos::create(helper::argument());
  if (handle == 0xFFFF) helper::fail("DUMPMEM: cannot create the file\r\n");
  for (uint16_t i = 0; i < region::pieces; ++i) {
    uint16_t seg = static_cast<uint16_t>(region::first_seg + i * region::piece_paragraphs);
    if (dos::transfer_far(dos::write_function, handle, seg, region::piece_bytes) !=
        region::piece_bytes) {
      helper::fail("DUMPMEM: cannot write the file\r\n");
    }
  }
  dos::close(handle);
  dos::terminate(0);
}
