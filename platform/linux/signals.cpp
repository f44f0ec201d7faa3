#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include "ending_signals.h"
#include "failure.h"
#include "outcome.h"
#include "terminal.h"

namespace didi {
namespace {

void on_ending_signal(int signal_number) {
  restore_terminal();
  // A hang-up ends the run as a closed terminal does: it has succeeded once
  // the string is saved, and failed with the image untouched before.
  if (signal_number == SIGHUP) {
    if (saved()) _exit(0);
    say(nullptr, in_raw_mode() ? "the terminal was closed" : "hung up before the string was saved",
        nullptr);
    _exit(2);
  }
  // Reset on entry: this one now takes its default action.
  raise(signal_number);
}

const int once = static_cast<int>(SA_RESETHAND | SA_NODEFER);

void catch_ending(int signal_number) {
  catch_signal(signal_number, on_ending_signal, once);
}

void catch_every_ending_signal() {
  for_each_ending_signal(catch_ending);
}

void catch_those_sent_to_end() {
  for_each_signal_sent_to_end(catch_ending);
}

}  // namespace

void catch_signals_sent_to_end() {
  with_all_signals_blocked(catch_those_sent_to_end);
}

void catch_ending_signals(bool keys_from_a_terminal) {
  if (keys_from_a_terminal) with_all_signals_blocked(catch_every_ending_signal);
}

}  // namespace didi
