#include "screen.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "terminfo.h"
#include "whole_io.h"

namespace didi {
namespace {

// As the terminal shows it: an echoed character that was erased again
// ("\b \b") is taken out.
struct Screen {
  size_t length;
  char shown[2048];  // a screen of the dialogue takes some 200
};

Screen screen;
volatile sig_atomic_t writing = 0;     // the screen is being written
volatile sig_atomic_t redraw_due = 0;  // a continue came while it was
char clear_sequence[64];
size_t clear_length;

void remember(const char* bytes, size_t count) {
  static const char erased[] = "\b \b";
  for (size_t i = 0; i < count && screen.length < sizeof screen.shown; ++i) {
    screen.shown[screen.length++] = bytes[i];
    if (screen.length > 3 && memcmp(screen.shown + screen.length - 3, erased, 3) == 0 &&
        static_cast<unsigned char>(screen.shown[screen.length - 4]) >= ' ')
      screen.length -= 4;
  }
}

}  // namespace

void start_screen() {
  long found = find_clear_sequence(clear_sequence, sizeof clear_sequence);
  const char* fallback = found == 0 ? "\r\n" : "\x1b[H\x1b[2J";
  if (found <= 0) memcpy(clear_sequence, fallback, strlen(fallback));
  clear_length = found > 0 ? static_cast<size_t>(found) : strlen(fallback);
}

void begin_writing(const char* bytes, size_t count) {
  writing = 1;
  remember(bytes, count);
}

void end_writing() {
  writing = 0;
  if (redraw_due) {
    redraw_due = 0;
    show_screen_again();
  }
}

const char* clear_screen(size_t* length) {
  screen.length = 0;
  *length = clear_length;
  return clear_sequence;
}

void show_screen_again() {
  if (writing) {
    redraw_due = 1;
    return;
  }
  write_all(STDOUT_FILENO, clear_sequence, clear_length);
  write_all(STDOUT_FILENO, screen.shown, screen.length);
}

}  // namespace didi
