// Raw mode for the terminal, and its settings put back on every way out.
#include <signal.h>
#include <termios.h>

#include "host.h"

namespace didi {
namespace {

int raw_fd = -1;
struct termios saved;

void restore_and_die(int signal_number) {
  restore_terminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void enter_raw_mode(int fd) {
  if (tcgetattr(fd, &saved) != 0) return;
  struct termios raw = saved;
  // Keys arrive one byte at a time, unechoed; Ctrl-C, Ctrl-S and friends are
  // plain codes, and CR stays CR. Output goes out as written.
  raw.c_iflag &= ~tcflag_t{IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON};
  raw.c_oflag &= ~tcflag_t{OPOST};
  raw.c_lflag &= ~tcflag_t{ECHO | ECHONL | ICANON | ISIG | IEXTEN};
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  static const int fatal_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
  for (int signal_number : fatal_signals) signal(signal_number, restore_and_die);
  raw_fd = fd;
  if (tcsetattr(fd, TCSADRAIN, &raw) != 0) raw_fd = -1;
}

void restore_terminal() {
  if (raw_fd >= 0) tcsetattr(raw_fd, TCSADRAIN, &saved);
}

}  // namespace didi
