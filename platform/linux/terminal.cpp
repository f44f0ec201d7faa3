#include "terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "ending_signals.h"

namespace didi {
namespace {

int raw_fd = -1;
struct termios cooked, raw;
bool job_control;  // the shell stops and continues the program
void (*redraw_after_stop)() = nullptr;
// Whether the terminal is in raw mode now: not while the program is stopped,
// nor while it runs in the background.
volatile sig_atomic_t raw_now = 0;

void set_raw() {
  if (tcsetattr(raw_fd, TCSADRAIN, &raw) == 0) raw_now = 1;
}

// Whether the program is a job in the background of the terminal's shell:
// then changing the terminal's settings would stop it (SIGTTOU). Not for a
// terminal that is not its controlling one.
bool in_the_background() {
  pid_t foreground = tcgetpgrp(raw_fd);
  return foreground >= 0 && foreground != getpgrp();
}

const unsigned once = SA_RESETHAND | SA_NODEFER;

void set_handler(int signal_number, void (*handler)(int), unsigned flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = static_cast<int>(flags);
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void on_stop(int) {
  restore_terminal();
  // Reset on entry: the default action stops the process here, until SIGCONT.
  raise(SIGTSTP);
  set_handler(SIGTSTP, on_stop, once | SA_RESTART);
  if (!in_the_background()) set_raw();
}

// Continued: the stop handler is put back before the terminal goes raw, for
// the shell may send the next stop as soon as it sees raw mode, before the
// stopped handler has gone on. Continued in the background (bg, or the
// shell's kill, which sends SIGCONT after its signal), the terminal is left
// alone: a signal that came with it acts at once, and a read stops the
// program (SIGTTIN) until fg continues it in the foreground.
void on_continue(int) {
  if (job_control) set_handler(SIGTSTP, on_stop, once | SA_RESTART);
  if (in_the_background()) return;
  set_raw();  // after SIGSTOP, which cannot be caught, the shell may have reset it
  if (redraw_after_stop != nullptr) redraw_after_stop();
}

void catch_job_control() {
  job_control = catch_signal(SIGTSTP, on_stop, static_cast<int>(once | SA_RESTART));
  catch_signal(SIGCONT, on_continue, SA_RESTART);
}

}  // namespace

void enter_raw_mode(int fd, void (*redraw)()) {
  if (tcgetattr(fd, &cooked) != 0) return;
  raw = cooked;
  // Keys arrive one byte at a time, unechoed; Ctrl-C, Ctrl-S and friends are
  // plain codes, and CR stays CR. Output goes out as written.
  raw.c_iflag &= ~tcflag_t{IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON};
  raw.c_oflag &= ~tcflag_t{OPOST};
  raw.c_lflag &= ~tcflag_t{ECHO | ECHONL | ICANON | ISIG | IEXTEN};
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  redraw_after_stop = redraw;
  with_all_signals_blocked(catch_job_control);
  raw_fd = fd;
  set_raw();
  if (raw_now == 0) raw_fd = -1;
}

bool in_raw_mode() {
  return raw_fd >= 0;
}

bool is_stop_key(uint8_t byte) {
  return raw_fd >= 0 && job_control && cooked.c_cc[VSUSP] != _POSIX_VDISABLE &&
         byte == cooked.c_cc[VSUSP];
}

void stop_for_job_control() {
  raise(SIGTSTP);  // the handler restores the terminal, stops, and goes raw again
}

void restore_terminal() {
  if (raw_fd < 0 || raw_now == 0) return;
  raw_now = 0;
  tcsetattr(raw_fd, TCSADRAIN, &cooked);
}

}  // namespace didi
