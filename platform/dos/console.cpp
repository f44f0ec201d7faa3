// The console through DOS handles and the BIOS: output on handle 1 so that it
// can be redirected, keys from the console or from a redirected handle 0, and
// the screen cleared by the BIOS whatever handle 1 is.
#include "console.h"

#include "dos.h"
#include "get_str.h"
#include "host.h"
#include "machine.h"
#include "memwin.h"
#include "pc_keys.h"

namespace didi {
namespace {

struct Output {
  bool at_once;  // a device (console, serial port): written at once; a file
                 // gathers output in buffer
  bool failed;   // a write failed or fell short
  bool saved;    // the string has been copied: the run has succeeded
  uint16_t length;
  char buffer[512];
};

// How the run found the console, to be put back at every exit.
struct ConsoleState {
  bool keys_from_console;
  bool keys_from_null;  // NUL has no keys (DOSBox's NUL claims to give bytes)
  bool scan_pending;    // the scan code of an extended key is still to come
  uint8_t pending_scan;
  uint16_t stdin_info;
  uint16_t stdout_info;
  uint8_t break_checking;
};

Output out;
ConsoleState console;

// The rows a text screen may have, less one: fewer than 8 or more than 64
// are no BIOS's count.
const uint8_t min_last_row = 7;
const uint8_t max_last_row = 63;

// DOS puts back the Ctrl-C and critical error vectors when a program ends,
// but not this one.
void take_break_vector() {
  saved_break_vector = dos_vector(machine::ctrl_break_vector);
  dos_set_vector(machine::ctrl_break_vector, own_first_paragraph,
                 static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&break_key)));
}

void put_break_vector_back() {
  uint32_t vector = saved_break_vector;
  saved_break_vector = 0;
  dos_set_vector(machine::ctrl_break_vector, static_cast<uint16_t>(vector >> 16),
                 static_cast<uint16_t>(vector));
}

void restore_console() {
  if ((console.stdout_info & dos::device_character) != 0) {
    dos_set_device_info(machine::stdout_handle, console.stdout_info);
  }
  if ((console.stdin_info & dos::device_character) != 0) {
    dos_set_device_info(machine::stdin_handle, console.stdin_info);
  }
  dos_set_break_checking(console.break_checking);
  put_break_vector_back();
}

void end_with(uint8_t status) {
  restore_console();
  dos_terminate(status);
}

// Before the copy a failed write ends the run untouched; after it the run
// has succeeded, and the loss is reported at the end. On DOS 2 a critical
// error shows only in the flag its handler sets.
void output_failed() {
  out.failed = true;
  if (out.saved) return;
  dos_write_text(machine::stderr_handle, "didi: cannot write to standard output\r\n");
  end_with(2);
}

void send(const char* bytes, uint16_t count) {
  if (out.failed || count == 0) return;
  critical_error = 0;
  if (dos_write(machine::stdout_handle, bytes, count) != count || critical_error != 0)
    output_failed();
}

// A file's bytes may wait in DOS's buffers until it is closed: before the
// copy they must be on the disk. DOS before 3.3 has no call for that, but
// closing a second handle of the file writes them out too.
bool output_on_disk() {
  if (out.at_once || out.failed) return true;
  critical_error = 0;
  bool written;
  if (dos_version >= machine::dos_3_30) {
    written = dos_commit(machine::stdout_handle);
  } else {
    uint16_t second = dos_duplicate(machine::stdout_handle);
    written = !dos_failed(second) && dos_close_checked(second);
  }
  return written && critical_error == 0;
}

void flush_output() {
  uint16_t length = out.length;
  out.length = 0;
  send(out.buffer, length);
}

// Raw mode keeps DOS from acting on Ctrl-C, Ctrl-S and Ctrl-P in the
// console's data; BREAK off keeps it from looking for Ctrl-C on other calls.
void make_raw(uint16_t handle, uint16_t info) {
  if ((info & dos::device_character) != 0) {
    dos_set_device_info(handle, static_cast<uint16_t>((info | dos::device_raw) & 0xFF));
  }
}

// Keys typed at the console, read from the BIOS and through the PC key map,
// the PC's letters as the editor's mode takes them; redirected keys are the
// keypad's codes as they stand. The BIOS gives every key, Ctrl-Break's 0000h
// among them, to all kernels alike: FreeDOS's console driver, read through
// DOS, waits for ever behind a 0000h.
uint16_t console_key() {
  if (console.scan_pending) {
    console.scan_pending = false;
    return console.pending_scan;
  }
  uint16_t word = bios_read_key();
  PcKey typed = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
  PcKey key = typed_key(typed, editor.mode);
  console.scan_pending = key.code == 0;
  console.pending_scan = key.scan;
  return key.code;
}

}  // namespace

void start_console() {
  console.stdin_info = dos_device_info(machine::stdin_handle);
  console.stdout_info = dos_device_info(machine::stdout_handle);
  console.break_checking = dos_break_checking();
  bool keys_from_device = (console.stdin_info & dos::device_character) != 0;
  console.keys_from_console =
      keys_from_device && (console.stdin_info & dos::device_console_input) != 0;
  console.keys_from_null = keys_from_device && (console.stdin_info & dos::device_null) != 0;
  out.at_once = (console.stdout_info & dos::device_character) != 0;
  dos_set_break_checking(0);
  take_break_vector();
  make_raw(machine::stdin_handle, console.stdin_info);
  make_raw(machine::stdout_handle, console.stdout_info);
}

void commit_output() {
  flush_output();
  if (!output_on_disk()) output_failed();
}

void mark_saved() {
  out.saved = true;
}

void write_out(const char* bytes, uint16_t count) {
  if (out.at_once) {
    send(bytes, count);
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
  uint16_t columns_page = bios_video_columns_page();
  uint8_t columns = static_cast<uint8_t>(columns_page >> 8);
  uint8_t last_row = 24;  // MDA and CGA have 25 rows
  if (bios_video_is_ega()) {
    uint8_t kept = peek_byte(machine::bios_data, machine::last_row);
    if (kept >= min_last_row && kept <= max_last_row) last_row = kept;
  }
  bios_video_blank(static_cast<uint16_t>(last_row << 8 | (columns - 1)));
  bios_video_home(static_cast<uint8_t>(columns_page));
}

uint16_t getch() {
  if (console.keys_from_console) return console_key();
  if (console.keys_from_null) return end_of_input;
  uint8_t key;
  critical_error = 0;
  if (dos_read(machine::stdin_handle, &key, 1) != 1 || critical_error != 0) return end_of_input;
  return key;
}

void input_ended() {
  flush_output();
  dos_write_text(machine::stderr_handle, "didi: key input ended before the entry was finished\r\n");
  end_with(2);
}

void exit(int16_t status) {
  flush_output();
  if (out.failed)
    dos_write_text(machine::stderr_handle,
                   "didi: the string was saved, but not all output could be written\r\n");
  end_with(static_cast<uint8_t>(status));
}

}  // namespace didi
