#include "transaction.h"

namespace didi {
namespace {

// Copies text into room, cut to fit; nothing for null. No snprintf: the
// image's run pays for every call.
template <size_t size>
void copy(char (&room)[size], const char* text) {
  size_t n = 0;
  for (; text != nullptr && text[n] != 0 && n + 1 < size; ++n) room[n] = text[n];
  room[n] = 0;
}

Outcome ended(Store& store, MemoryTaken& taken, Outcome::Kind kind, const char* why) {
  Outcome outcome;
  outcome.kind = kind;
  outcome.what = store.what;
  copy(outcome.why, why);
  outcome.not_back = kind == Outcome::not_put_back ? store.not_put_back : nullptr;
  copy(outcome.not_given_back, taken.release());
  outcome.interrupted = store.interrupted;
  return outcome;
}

Outcome nothing_written(Store& store, MemoryTaken& taken) {
  return ended(store, taken, Outcome::nothing_written, store.why);
}

}  // namespace

Outcome change(Store& store, MemoryTaken& taken, const Piece (&runs)[max_pieces], uint8_t* keep,
               size_t capacity) {
  if (!store.take(runs, taken) || !store.as_found()) return nothing_written(store, taken);
  Piece old[max_pieces];
  size_t kept = 0;
  for (size_t i = 0; i < max_pieces; ++i) {
    old[i] = Piece{runs[i].at, keep + kept, runs[i].count};
    if (runs[i].count > capacity - kept) {
      store.why = "it is too long";
      return nothing_written(store, taken);
    }
    kept += runs[i].count;
    if (old[i].count != 0 && !store.read(old[i], keep + kept - old[i].count)) {
      return nothing_written(store, taken);
    }
  }
  taken.settle_first();
  if (!store.prepare(runs)) return nothing_written(store, taken);
  if (store.write(runs)) return ended(store, taken, Outcome::written, nullptr);
  char why[sizeof Outcome::why];
  copy(why, store.why);  // put_back may give its own
  bool back = store.put_back(old);
  return ended(store, taken, back ? Outcome::put_back : Outcome::not_put_back, why);
}

}  // namespace didi
