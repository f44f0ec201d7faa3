// Raw mode for the terminal, and its settings put back on every way out:
// before any signal that ends the program, and around a stop by job control.
// The signals that end the program are caught for every kind of input, so
// that a hang-up gives its status; they are held while the save is under
// way.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "host.h"

namespace didi {
namespace {

int raw_fd = -1;
struct termios cooked, raw;
bool job_control;  // the shell stops and continues the program

// Signals whose default action ends the process (SIGPIPE is ignored, and
// SIGKILL cannot be caught).
const int ending_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                              SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};

void set_raw() {
  tcsetattr(raw_fd, TCSADRAIN, &raw);
}

void on_ending_signal(int signal_number) {
  restore_terminal();
  // A hang-up ends the run as a closed terminal does: it has succeeded once
  // the string is saved, and failed with the image untouched before.
  if (signal_number == SIGHUP) {
    if (saved()) _exit(0);
    static const char closed[] = "didi: the terminal was closed\n";
    static const char hung_up[] = "didi: hung up before the string was saved\n";
    bool terminal = raw_fd >= 0;
    if (write(STDERR_FILENO, terminal ? closed : hung_up,
              terminal ? sizeof closed - 1 : sizeof hung_up - 1) < 0) {
      // nothing more can be said
    }
    _exit(2);
  }
  // Reset on entry: this one now takes its default action.
  raise(signal_number);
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
  set_raw();
}

void on_continue(int) {
  set_raw();            // after SIGSTOP, which cannot be caught, the shell may have reset it
  show_screen_again();  // the shell has written over it
}

// Installs handler for signal_number unless it was ignored when the program
// started (nohup, or a shell without job control); true if it did.
bool catch_signal(int signal_number, void (*handler)(int), unsigned flags) {
  struct sigaction old;
  if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return false;
  set_handler(signal_number, handler, flags);
  return true;
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : ending_signals) sigaddset(&set, signal_number);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  return set;
}

}  // namespace

void catch_ending_signals() {
  for (int signal_number : ending_signals) catch_signal(signal_number, on_ending_signal, once);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catch_signal(s, on_ending_signal, once);
}

void hold_ending_signals() {
  sigset_t set = ending_set();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_ending_signals() {
  sigset_t set = ending_set();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void enter_raw_mode(int fd) {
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
  job_control = catch_signal(SIGTSTP, on_stop, once | SA_RESTART);
  catch_signal(SIGCONT, on_continue, SA_RESTART);
  raw_fd = fd;
  if (tcsetattr(fd, TCSADRAIN, &raw) != 0) raw_fd = -1;
}

bool is_stop_key(uint8_t byte) {
  return raw_fd >= 0 && job_control && cooked.c_cc[VSUSP] != _POSIX_VDISABLE &&
         byte == cooked.c_cc[VSUSP];
}

void stop_for_job_control() {
  raise(SIGTSTP);  // the handler restores the terminal, stops, and goes raw again
}

void restore_terminal() {
  if (raw_fd >= 0) tcsetattr(raw_fd, TCSADRAIN, &cooked);
}

}  // namespace didi
