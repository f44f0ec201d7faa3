/*
 * Words failures through report and ends the process on fatal ones. The registered cleanup runs
 * before the line is written, and _exit then skips atexit handlers and stdio flushing.
 */
#include "failure.h"

#include <unistd.h>

#include "report.h"

namespace didi {
namespace {

void (*cleanup_first)() = nullptr;

}  // namespace

void say(const char* object, const char* what, const char* reason) {
  report("didi", object, what, reason);
}

void before_failure(void (*cleanup)()) {
  cleanup_first = cleanup;
}

void host_failure(const char* object, const char* what, const char* reason) {
  if (cleanup_first != nullptr) cleanup_first();
  say(object, what, reason);
  _exit(2);
}

}  // namespace didi
