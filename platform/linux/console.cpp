// The console on a Linux terminal or on redirected standard input and output:
// output buffered while it is redirected and written at once to a terminal,
// whose screen is kept for a redraw; keys from keyboard.h; every way out puts
// the terminal back.
#include "console.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "failure.h"
#include "keyboard.h"
#include "outcome.h"
#include "screen.h"
#include "signals.h"
#include "terminal.h"
#include "whole_io.h"

namespace didi {
namespace {

struct Output {
  bool terminal;
  bool failed;  // after the string was saved, a write failed
  int failure;  // its errno
  unsigned length;
  char buffer[4096];
};

Output out;

// Writes to standard output. Before the string is saved a failure ends the
// run with the image untouched; after it the run has succeeded, and the loss
// is reported at the end.
void send(const char* bytes, size_t count) {
  if (out.failed || write_all(STDOUT_FILENO, bytes, count)) return;
  if (!saved()) host_failure(nullptr, "cannot write to standard output", strerror(errno));
  out.failed = true;
  out.failure = errno;
}

void flush_output() {
  unsigned length = out.length;
  out.length = 0;
  if (length != 0) send(out.buffer, length);
}

// What shows of the run stays shown, and the terminal is as it was.
void leave_console() {
  flush_output();
  restore_terminal();
}

// Called after a stop: the shell has written over the screen.
void redraw() {
  if (out.terminal) show_screen_again();
}

}  // namespace

void start_console() {
  signal(SIGPIPE, SIG_IGN);  // a closed output shows up as a write error instead
  out.terminal = isatty(STDOUT_FILENO) == 1;
  if (out.terminal) start_screen();
  start_keyboard();
  before_failure(leave_console);
  catch_ending_signals(keys_from_terminal());
  if (keys_from_terminal()) enter_raw_mode(STDIN_FILENO, redraw);
}

void write_out(const char* bytes, uint16_t count) {
  if (out.terminal) begin_writing(bytes, count);
  while (count > 0) {
    if (out.length == sizeof out.buffer) flush_output();
    unsigned room = static_cast<unsigned>(sizeof out.buffer) - out.length;
    unsigned part = count < room ? count : room;
    memcpy(out.buffer + out.length, bytes, part);
    out.length += part;
    bytes += part;
    count = static_cast<uint16_t>(count - part);
  }
  if (out.terminal) {
    flush_output();
    end_writing();
  }
}

void clrscr() {
  if (!out.terminal) return;
  begin_writing(nullptr, 0);
  flush_output();
  size_t length;
  const char* sequence = clear_screen(&length);
  send(sequence, length);
  end_writing();
}

void commit_output() {
  flush_output();
}

uint16_t getch() {
  flush_output();
  return next_key();
}

void input_ended() {
  host_failure(nullptr,
               keys_from_terminal() ? "the terminal was closed"
                                    : "key input ended before the entry was finished",
               nullptr);
}

void exit(int16_t status) {
  leave_console();
  if (out.failed) {
    say(nullptr, "the string was saved, but not all output could be written",
        strerror(out.failure));
  }
  _exit(status);
}

}  // namespace didi
