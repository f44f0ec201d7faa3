// The console through DOS handles and the BIOS: output on handle 1 so that it
// can be redirected, keys from the console or from a redirected handle 0, and
// the screen cleared by the BIOS whatever handle 1 is.
#include "console.h"

#include "dos.h"
#include "dos_start.h"
#include "memory_window.h"

namespace didi {
namespace {

struct Output {
  bool device;
  uint16_t length;
  char buffer[512];
};

Output out;
bool keys_from_console;

void flush_output() {
  if (out.length != 0) dos::write(dos::stdout_handle, out.buffer, out.length);
  out.length = 0;
}

void write_error(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  dos::write(dos::stderr_handle, text, length);
}

struct Video {
  uint8_t columns;
  uint8_t page;
};

Video video_state() {
  uint16_t ax, bx;
  __asm__ volatile("push %%bp\n\tint $0x10\n\tpop %%bp"
                   : "=a"(ax), "=b"(bx)
                   : "a"(uint16_t{0x0F00}));
  return Video{static_cast<uint8_t>(ax >> 8), static_cast<uint8_t>(bx >> 8)};
}

}  // namespace

void start_console() {
  out.device = dos::is_device(dos::stdout_handle);
  keys_from_console = dos::is_device(dos::stdin_handle);
}

void write_out(const char* bytes, uint16_t count) {
  if (out.device) {
    dos::write(dos::stdout_handle, bytes, count);
    return;
  }
  while (count > 0) {
    if (out.length == sizeof out.buffer) flush_output();
    uint16_t part = static_cast<uint16_t>(sizeof out.buffer - out.length);
    if (part > count) part = count;
    for (uint16_t i = 0; i < part; ++i) out.buffer[out.length + i] = bytes[i];
    out.length = static_cast<uint16_t>(out.length + part);
    bytes += part;
    count = static_cast<uint16_t>(count - part);
  }
}

void clrscr() {
  Video video = video_state();
  uint8_t last_row = peek_byte(0x40, 0x84);  // rows - 1, kept by EGA and later BIOSes
  if (last_row == 0) last_row = 24;
  uint16_t corner = static_cast<uint16_t>(last_row << 8 | (video.columns - 1));
  __asm__ volatile("push %%bp\n\tint $0x10\n\tpop %%bp"
                   :
                   : "a"(uint16_t{0x0600}), "b"(uint16_t{0x0700}), "c"(uint16_t{0}), "d"(corner)
                   : "memory");
  __asm__ volatile("push %%bp\n\tint $0x10\n\tpop %%bp"
                   :
                   : "a"(uint16_t{0x0200}), "b"(uint16_t(video.page << 8)), "d"(uint16_t{0})
                   : "memory");
}

uint16_t getch() {
  if (keys_from_console) return dos::console_key();
  uint8_t key;
  if (dos::read(dos::stdin_handle, &key, 1) != 1) return end_of_input;
  return key;
}

void input_ended() {
  flush_output();
  write_error("didi: key input ended before the entry was finished\r\n");
  dos::terminate(2);
}

void exit(int16_t status) {
  flush_output();
  dos::terminate(static_cast<uint8_t>(status));
}

}  // namespace didi
