#include "save.h"

#include <stdio.h>
#include <string.h>

#include "commit.h"
#include "failure.h"
#include "found_block.h"

namespace didi {
namespace {

[[noreturn]] void fail(Store& store, const char* what, const char* why) {
  char whole[384];
  snprintf(whole, sizeof whole, "%s", why);  // before the release's reason takes its buffer
  const char* not_given_back = store.abandon();
  if (not_given_back != nullptr) {
    size_t used = strlen(whole);
    snprintf(whole + used, sizeof whole - used, "; %s", not_given_back);
  }
  host_failure(store.object, what, whole);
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
  if (!back && store.not_put_back != nullptr) {
    snprintf(whole, sizeof whole, "%s; the old bytes were not put back: %s", why,
             store.not_put_back);
  } else {
    snprintf(whole, sizeof whole, "%s; %s", why,
             back ? "the old bytes were put back"
                  : "the old bytes could not be put back: the data area may hold part of the "
                    "string");
  }
  fail(store, "cannot save the example string", whole);
}

}  // namespace

void save(Store& store, FarAddress dest, const char* text) {
  uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
  Piece runs[max_pieces];
  split(dest, count, runs);
  runs[0].bytes = reinterpret_cast<const uint8_t*>(text);
  runs[1].bytes = runs[0].bytes + runs[0].count;
  if (!store.take(runs)) fail(store);
  if (!block_as_found(dest, store)) {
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
  mark_saved();
  store.give_back();
}

}  // namespace didi
