/*
 * Drives one save through a Store's steps, whichever backend it is. Up to the first write a failed
 * step abandons the store and ends the process through host_failure. A failed write goes through
 * roll_back first, which needs the old bytes already read. Only a completed write reaches
 * mark_saved and give_back.
 */
#include "save.h"

#include <stdio.h>
#include <string.h>

#include "commit.h"
#include "failure.h"
#include "found_block.h"

namespace didi {
namespace {

// Set in save before block_as_found runs, as the callback has no parameter for a store.
Store* checked = nullptr;  // for block_as_found's comparison

bool matches_now(uint32_t linear, uint32_t count, const uint8_t* as_found) {
  return checked->matches(linear, count, as_found);
}

[[noreturn]] void fail(Store& store, const char* what, const char* why) {
  store.abandon();
  host_failure(store.object, what, why);
}

[[noreturn]] void fail(Store& store) {
  fail(store, store.what, store.why);
}

// The string's write failed for why: the old bytes go back, and the
// message says whether they did.
[[noreturn]] void roll_back(Store& store, const Piece (&old)[max_pieces]) {
  static char why[128], whole[256];
  snprintf(why, sizeof why, "%s", store.why);  // the put back may give its own
  bool back = store.put_back(old);
  snprintf(whole, sizeof whole, "%s; %s", why,
           back ? "the old bytes were put back"
                : "the old bytes could not be put back: the data area may hold part of the "
                  "string");
  fail(store, "cannot save the example string", whole);
}

}  // namespace

void save(Store& store, FarAddress dest, const char* text) {
  uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
  Piece runs[max_pieces];
  split(dest, count, runs);
  runs[0].bytes = reinterpret_cast<const uint8_t*>(text);
  // With "ABC" count is 4; if the first run holds 3, the second starts at the NUL.
  runs[1].bytes = runs[0].bytes + runs[0].count;
  if (!store.take(runs)) fail(store);
  checked = &store;
  if (!block_as_found(dest, matches_now)) {
    // why stays null when the bytes were read but differ; changed is then the reason.
    fail(store, "cannot save the example string", store.why != nullptr ? store.why : store.changed);
  }
  uint8_t kept[most_saved];
  if (count > sizeof kept) fail(store, "cannot save the example string", "the string is too long");
  Piece old[max_pieces] = {runs[0], runs[1]};
  old[0].bytes = kept;
  old[1].bytes = kept + runs[0].count;
  for (size_t i = 0; i < max_pieces; ++i) {
    uint8_t* into = i == 0 ? kept : kept + runs[0].count;
    if (old[i].count != 0 && !store.read(old[i], into)) fail(store);
  }
  if (!store.prepare(runs)) fail(store);
  if (!store.write(runs)) roll_back(store, old);
  // Comes before give_back, which may let a blocked signal act: the handlers read this mark.
  mark_saved();
  store.give_back();
}

}  // namespace didi
