// The console in the page: output goes straight to the device's screen, and
// keys come from the page, the drawn keypad's as the keypad's codes and the
// PC keyboard's as the BIOS gives them, both through the PC key map as on
// DOS (the keypad's own codes pass it unchanged). Keys never run out: the
// page waits for the next one for as long as it takes.
#include "console.h"

#include "commit.h"
#include "get_str.h"
#include "page.h"
#include "pc_keys.h"

namespace didi {
namespace {

// The scan code of an extended key, still to come.
bool scan_pending = false;
uint8_t pending_scan = 0;

}  // namespace

void start_console() {
  scan_pending = false;
}

void write_out(const char* bytes, uint16_t count) {
  page::write_out(bytes, count);
}

void clrscr() {
  page::clear_screen();
}

void commit_output() {}  // nothing is held back

void mark_saved() {}  // the page knows: it made the save

uint16_t getch() {
  if (scan_pending) {
    scan_pending = false;
    return pending_scan;
  }
  uint32_t word = page::wait_key();
  PcKey typed = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
  PcKey key = typed_key(typed, editor.mode);
  scan_pending = key.code == 0;
  pending_scan = key.scan;
  return key.code;
}

void input_ended() {
  page::finish(2);
}

void exit(int16_t status) {
  page::finish(status);
}

}  // namespace didi
