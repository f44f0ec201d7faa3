// The console on a Linux terminal or on redirected standard input and output.
#include "console.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "host.h"
#include "io.h"
#include "key_decoder.h"
#include "terminfo.h"

namespace didi {
namespace {

// How long the rest of an escape sequence may take to arrive.
constexpr int sequence_wait_ms = 50;

struct Output {
  bool terminal;
  bool failed;  // after the string was saved, a write failed
  int failure;  // its errno
  unsigned length;
  char buffer[4096];
};

struct Input {
  bool terminal;
  bool ended;
  unsigned next, length;
  uint8_t buffer[256];
  KeyCodes pending;
  unsigned pending_next;
  KeyDecoder decoder;
};

// What the terminal shows since it was last cleared, as it shows it: an
// echoed character that was erased again ("\b \b") is taken out. After a
// stop the shell has written over the screen; it is written again.
struct Screen {
  unsigned length;
  char shown[2048];  // a screen of the dialogue takes some 200
};

Output out;
Input in;
Screen screen;
volatile sig_atomic_t string_saved = 0;
volatile sig_atomic_t writing = 0;     // the screen is being written
volatile sig_atomic_t redraw_due = 0;  // a continue came while it was
char clear_sequence[64];
size_t clear_length;

void remember(const char* bytes, unsigned count) {
  static const char erased[] = "\b \b";
  for (unsigned i = 0; i < count && screen.length < sizeof screen.shown; ++i) {
    screen.shown[screen.length++] = bytes[i];
    if (screen.length > 3 && memcmp(screen.shown + screen.length - 3, erased, 3) == 0 &&
        static_cast<unsigned char>(screen.shown[screen.length - 4]) >= ' ')
      screen.length -= 4;
  }
}

// Clears the terminal and writes what it showed again; safe in a signal
// handler, and left to the writer when one is under way.
void write_screen_again() {
  if (writing) {
    redraw_due = 1;
    return;
  }
  write_all(STDOUT_FILENO, clear_sequence, clear_length);
  write_all(STDOUT_FILENO, screen.shown, screen.length);
}

// Brackets every write to the terminal, so that a redraw never lands
// inside one.
void begin_writing() {
  writing = 1;
}
void end_writing() {
  writing = 0;
  if (redraw_due) {
    redraw_due = 0;
    write_screen_again();
  }
}

// Writes to standard output. Before the string is saved a failure ends the
// run with the image untouched; after it the run has succeeded, and the loss
// is reported at the end.
void send(const char* bytes, size_t count) {
  if (out.failed || write_all(STDOUT_FILENO, bytes, count)) return;
  if (!string_saved) host_failure(nullptr, "cannot write to standard output", strerror(errno));
  out.failed = true;
  out.failure = errno;
}

void flush_output() {
  unsigned length = out.length;
  out.length = 0;
  if (length != 0) send(out.buffer, length);
}

// Whether standard input can be read within milliseconds (-1: waits as long
// as it takes), or has ended or failed.
bool more_within(int milliseconds) {
  struct pollfd poll_in = {STDIN_FILENO, POLLIN, 0};
  int ready;
  do {
    ready = poll(&poll_in, 1, milliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

// Fills the input buffer; false when there is nothing more to read.
bool read_input() {
  for (;;) {
    ssize_t got = read(STDIN_FILENO, in.buffer, sizeof in.buffer);
    if (got > 0) {
      in.next = 0;
      in.length = static_cast<unsigned>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      more_within(-1);  // it was left non-blocking
      continue;
    }
    if (got < 0 && !in.terminal) host_failure(nullptr, "cannot read key input", strerror(errno));
    return false;
  }
}

// Writes to standard error, however long the text.
void write_error(const char* text) {
  write_all(STDERR_FILENO, text, strlen(text));
}

// The next key from the terminal, decoded; codes of one key are queued.
uint16_t terminal_key() {
  if (in.ended) return end_of_input;
  while (in.pending_next >= in.pending.count) {
    in.pending_next = 0;
    if (in.next >= in.length) {
      if (decoder_pending(in.decoder) && !more_within(sequence_wait_ms)) {
        in.pending = decode_timeout(in.decoder);
        continue;
      }
      if (!read_input()) {
        in.ended = true;  // a closed terminal gives no more keys
        return end_of_input;
      }
    }
    uint8_t byte = in.buffer[in.next++];
    if (is_stop_key(byte)) {
      stop_for_job_control();
      in.pending = KeyCodes{};  // no key came of it
      continue;
    }
    in.pending = decode_byte(in.decoder, byte);
  }
  return in.pending.code[in.pending_next++];
}

// The next byte of redirected input: every byte is one key code.
uint16_t piped_key() {
  if (in.next >= in.length && (in.ended || !read_input())) {
    in.ended = true;
    return end_of_input;
  }
  return in.buffer[in.next++];
}

}  // namespace

void start_console() {
  signal(SIGPIPE, SIG_IGN);  // a closed output shows up as a write error instead
  out.terminal = isatty(STDOUT_FILENO) == 1;
  in.terminal = isatty(STDIN_FILENO) == 1;
  if (out.terminal) {
    // A terminal that cannot clear gets a line end; one whose entry cannot be
    // found is most likely ANSI.
    long found = find_clear_sequence(clear_sequence, sizeof clear_sequence);
    const char* fallback = found == 0 ? "\r\n" : "\x1b[H\x1b[2J";
    if (found <= 0) memcpy(clear_sequence, fallback, strlen(fallback));
    clear_length = found > 0 ? static_cast<size_t>(found) : strlen(fallback);
  }
  catch_ending_signals();
  if (in.terminal) enter_raw_mode(STDIN_FILENO);
}

void write_out(const char* bytes, uint16_t count) {
  if (out.terminal) {
    begin_writing();
    remember(bytes, count);
  }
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
  begin_writing();
  flush_output();
  screen.length = 0;
  send(clear_sequence, clear_length);
  end_writing();
}

void show_screen_again() {
  if (out.terminal) write_screen_again();
}

void commit_output() {
  flush_output();
}

void mark_saved() {
  string_saved = 1;
}

bool saved() {
  return string_saved != 0;
}

uint16_t getch() {
  flush_output();
  return in.terminal ? terminal_key() : piped_key();
}

void input_ended() {
  host_failure(
      nullptr,
      in.terminal ? "the terminal was closed" : "key input ended before the entry was finished",
      nullptr);
}

void exit(int16_t status) {
  flush_output();
  restore_terminal();
  if (out.failed) {
    write_error("didi: the string was saved, but not all output could be written: ");
    write_error(strerror(out.failure));
    write_error("\n");
  }
  _exit(status);
}

void host_failure(const char* object, const char* what, const char* reason) {
  flush_output();
  restore_terminal();
  write_error("didi: ");
  if (object != nullptr) {
    write_error(object);
    write_error(": ");
  }
  write_error(what);
  if (reason != nullptr) {
    write_error(": ");
    write_error(reason);
  }
  write_error("\n");
  _exit(2);
}

}  // namespace didi
