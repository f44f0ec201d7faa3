// The console on a Linux terminal or on redirected standard input and output.
#include "console.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "host.h"
#include "key_decoder.h"
#include "terminfo.h"

namespace didi {
namespace {

// How long the rest of an escape sequence may take to arrive.
constexpr int sequence_wait_ms = 50;

struct Output {
  bool terminal;
  bool failed;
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

Output out;
Input in;
char clear_sequence[64];
size_t clear_length;

bool write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t done = write(fd, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    count -= static_cast<size_t>(done);
  }
  return true;
}

void flush_output() {
  if (out.length == 0 || out.failed) return;
  unsigned length = out.length;
  out.length = 0;
  if (!write_all(STDOUT_FILENO, out.buffer, length)) {
    out.failed = true;
    host_failure("cannot write to standard output: ", strerror(errno));
  }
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
    if (got < 0 && !in.terminal) host_failure("cannot read key input: ", strerror(errno));
    return false;
  }
}

bool more_within(int milliseconds) {
  struct pollfd poll_in = {STDIN_FILENO, POLLIN, 0};
  int ready;
  do {
    ready = poll(&poll_in, 1, milliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

// The next key from the terminal, decoded; codes of one key are queued.
uint16_t terminal_key() {
  while (in.pending_next >= in.pending.count) {
    in.pending_next = 0;
    if (in.next >= in.length) {
      if (decoder_pending(in.decoder) && !more_within(sequence_wait_ms)) {
        in.pending = decode_timeout(in.decoder);
        continue;
      }
      if (!read_input()) host_failure("the terminal was closed", "");
    }
    in.pending = decode_byte(in.decoder, in.buffer[in.next++]);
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
  if (out.terminal) clear_length = find_clear_sequence(clear_sequence, sizeof clear_sequence);
  if (out.terminal && clear_length == 0) {
    static const char ansi_clear[] = "\x1b[H\x1b[2J";
    memcpy(clear_sequence, ansi_clear, sizeof ansi_clear - 1);
    clear_length = sizeof ansi_clear - 1;
  }
  if (in.terminal) enter_raw_mode(STDIN_FILENO);
}

void write_out(const char* bytes, uint16_t count) {
  while (count > 0) {
    if (out.length == sizeof out.buffer) flush_output();
    unsigned room = static_cast<unsigned>(sizeof out.buffer) - out.length;
    unsigned part = count < room ? count : room;
    memcpy(out.buffer + out.length, bytes, part);
    out.length += part;
    bytes += part;
    count = static_cast<uint16_t>(count - part);
  }
  if (out.terminal) flush_output();
}

void clrscr() {
  if (!out.terminal) return;
  flush_output();
  if (!write_all(STDOUT_FILENO, clear_sequence, clear_length)) {
    host_failure("cannot write to standard output: ", strerror(errno));
  }
}

uint16_t getch() {
  flush_output();
  return in.terminal ? terminal_key() : piped_key();
}

void input_ended() {
  host_failure("key input ended before the entry was finished", "");
}

void exit(int16_t status) {
  flush_output();
  restore_terminal();
  _exit(status);
}

void host_failure(const char* what, const char* detail) {
  flush_output();
  restore_terminal();
  char line[1024] = "didi: ";
  strncat(line, what, sizeof line - strlen(line) - 3);
  strncat(line, detail, sizeof line - strlen(line) - 3);
  strcat(line, "\n");
  write_all(STDERR_FILENO, line, strlen(line));
  _exit(2);
}

}  // namespace didi
