#include "keyboard.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "console.h"
#include "failure.h"
#include "get_str.h"
#include "key_decoder.h"
#include "terminal.h"

namespace didi {
namespace {

// How long the rest of an escape sequence may take to arrive.
constexpr int sequence_wait_ms = 50;

struct Input {
  bool terminal;
  bool ended;
  unsigned next, length;
  uint8_t buffer[256];
  KeyCodes pending;
  unsigned pending_next;
  KeyDecoder decoder;
};

Input in;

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
    in.decoder.editor_mode = editor.mode;  // the mode this key comes in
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

void start_keyboard() {
  in.terminal = isatty(STDIN_FILENO) == 1;
}

bool keys_from_terminal() {
  return in.terminal;
}

uint16_t next_key() {
  return in.terminal ? terminal_key() : piped_key();
}

}  // namespace didi
