#include "outcome.h"

#include <signal.h>

#include "commit.h"

namespace didi {
namespace {

// Read by the signal handlers.
volatile sig_atomic_t string_saved = 0;

}  // namespace

void mark_saved() {
  string_saved = 1;
}

bool saved() {
  return string_saved != 0;
}

}  // namespace didi
