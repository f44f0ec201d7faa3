// The one change in place of memory, written once for every writer: didi on
// an image, didi on a running machine, and didi-image's add. The memory is
// taken under a held object (memory_taken.h) made before the act that takes
// it; the change checks that the memory is still as it was found, keeps the
// old bytes, writes the new ones so that they stay (synced, or read back),
// and after any failure once a write has begun puts the old bytes back; then
// the memory is given back. The outcome says which of these it came to, and
// each program builds its one message from it. Place is where a store's
// bytes are: an ImageOffset for add, a linear address for didi's stores.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "memory_taken.h"
#include "shared_image.h"

namespace didi {

// What a writer does for the change. A step that fails returns false with
// why set (and what, where the step is not the change itself); a store
// gives the memory back as the held object's Taker.
template <typename Place>
class Store : public Taker {
 public:
  typedef Span<Place> Run;
  const char* what = nullptr;  // the step that failed, where it is not the change
  const char* why = nullptr;
  // Why the old bytes were not put back, where nothing was written for them.
  const char* not_put_back = nullptr;
  bool interrupted = false;  // a signal a user sent cut a wait short

  // Takes the memory for the runs (the lock, the stop) under taken.
  virtual bool take(const Run (&runs)[max_pieces], MemoryTaken& taken) = 0;
  // Whether the memory is still as it was found.
  virtual bool as_found() = 0;
  virtual bool read(const Run& run, uint8_t* into) = 0;
  // Last before the first write: nothing has been written yet.
  virtual bool prepare(const Run (&runs)[max_pieces]) = 0;
  // Every run's bytes written so that they stay.
  virtual bool write(const Run (&runs)[max_pieces]) = 0;
  // The old bytes back in every run, made sure of.
  virtual bool put_back(const Run (&old)[max_pieces]) = 0;

 protected:
  ~Store() = default;
};

struct Outcome {
  enum Kind {
    nothing_written,
    written,
    put_back,      // the write failed, and the old bytes are back
    not_put_back,  // the write failed, and the memory may hold part of it
  };
  Kind kind;
  const char* what;          // the step that failed, or null: the change itself
  char why[160];             // the failure, copied: a reason may share a buffer
  const char* not_back;      // not_put_back: why nothing was written for them, or null
  char not_given_back[160];  // the release's failure, or empty
  bool interrupted;          // a signal a user sent cut a wait short
};

// Copies text into room, cut to fit; nothing for null. No snprintf: the
// image's run pays for every call.
template <size_t size>
void copy_text(char (&room)[size], const char* text) {
  size_t n = 0;
  for (; text != nullptr && text[n] != 0 && n + 1 < size; ++n) room[n] = text[n];
  room[n] = 0;
}

// The outcome of kind, the memory given back.
template <typename Place>
Outcome ended(Store<Place>& store, MemoryTaken& taken, Outcome::Kind kind, const char* why) {
  Outcome outcome;
  outcome.kind = kind;
  outcome.what = store.what;
  copy_text(outcome.why, why);
  outcome.not_back = kind == Outcome::not_put_back ? store.not_put_back : nullptr;
  copy_text(outcome.not_given_back, taken.release());
  outcome.interrupted = store.interrupted;
  return outcome;
}

// Changes the runs to their bytes through store, under taken, keeping the
// old bytes in keep (room for capacity of them; more fail with nothing
// written). The memory is given back before it returns; the ending signals
// stay blocked until the caller has said the outcome.
template <typename Place>
Outcome change_in_place(Store<Place>& store, MemoryTaken& taken,
                        const Span<Place> (&runs)[max_pieces], uint8_t* keep, size_t capacity) {
  if (!store.take(runs, taken) || !store.as_found()) {
    return ended(store, taken, Outcome::nothing_written, store.why);
  }
  Span<Place> old[max_pieces];
  size_t kept = 0;
  for (size_t i = 0; i < max_pieces; ++i) {
    old[i] = Span<Place>{runs[i].at, keep + kept, runs[i].count};
    if (runs[i].count > capacity - kept) {
      store.why = "it is too long";
      return ended(store, taken, Outcome::nothing_written, store.why);
    }
    kept += runs[i].count;
    if (old[i].count != 0 && !store.read(old[i], keep + kept - old[i].count)) {
      return ended(store, taken, Outcome::nothing_written, store.why);
    }
  }
  taken.settle_first();
  if (!store.prepare(runs)) return ended(store, taken, Outcome::nothing_written, store.why);
  if (store.write(runs)) return ended(store, taken, Outcome::written, nullptr);
  char why[sizeof Outcome::why];
  copy_text(why, store.why);  // put_back may give its own
  bool back = store.put_back(old);
  return ended(store, taken, back ? Outcome::put_back : Outcome::not_put_back, why);
}

}  // namespace didi
