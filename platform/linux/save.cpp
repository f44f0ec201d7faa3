/*
 * Carries the one copy from text to reported result. save lays the string out as runs and passes
 * them to change_in_place; say_outcome takes the Outcome that comes back and either ends the
 * process through fail or marks the run saved. Both need the same store and MemoryTaken, which
 * must outlive the two calls.
 */
#include "save.h"

#include <stdio.h>
#include <string.h>

#include "commit.h"
#include "failure.h"
#include "running_machine.h"

namespace didi {
namespace {

const char cannot_save[] = "cannot save the example string";

// The failure's line, and the machine that may still be stopped.
[[noreturn]] void fail(const SaveStore& store, const Outcome& outcome, const char* tail) {
  char whole[512];
  snprintf(whole, sizeof whole, "%s%s", outcome.why, tail);
  if (outcome.not_given_back[0] != 0) {
    // Measured with strlen, since snprintf returns the untruncated length: used stays at most 511,
    // so the size left never wraps below 1.
    size_t used = strlen(whole);
    snprintf(whole + used, sizeof whole - used, "; %s: %s", gdb::may_be_stopped,
             outcome.not_given_back);
  }
  host_failure(store.object, outcome.what != nullptr ? outcome.what : cannot_save, whole);
}

}  // namespace

Outcome save(SaveStore& store, MemoryTaken& taken, FarAddress dest, const char* text) {
  uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
  Run runs[max_pieces];
  split(dest, count, runs);
  runs[0].bytes = reinterpret_cast<const uint8_t*>(text);
  // The second run goes on where the first stops: "abc" takes 4 bytes with its NUL, and a first
  // run of 3 leaves the NUL here.
  runs[1].bytes = runs[0].bytes + runs[0].count;
  uint8_t kept[most_saved];
  return change_in_place(store, taken, runs, kept, sizeof kept);
}

void say_outcome(const SaveStore& store, MemoryTaken& taken, const Outcome& outcome) {
  // A machine that may still be stopped is said, whatever the signal.
  if (outcome.interrupted && outcome.not_given_back[0] == 0) taken.let_signals_act();
  switch (outcome.kind) {
    // No break is needed after fail, which never returns.
    case Outcome::nothing_written:
      fail(store, outcome, "");
    case Outcome::put_back:
      fail(store, outcome, "; the old bytes were put back");
    case Outcome::not_put_back:
      if (outcome.not_back != nullptr) {
        char tail[192];
        snprintf(tail, sizeof tail, "; the old bytes were not put back: %s", outcome.not_back);
        fail(store, outcome, tail);
      }
      fail(store, outcome,
           "; the old bytes could not be put back: the data area may hold part of the string");
    case Outcome::written:
      break;
  }
  // Set before signals may act below, so their handlers already find the string saved.
  mark_saved();
  if (outcome.not_given_back[0] != 0) {
    say(store.object, "the string was saved, but the machine may still be stopped",
        outcome.not_given_back);
  }
  taken.let_signals_act();
}

}  // namespace didi
