#include "failure.h"

#include <string.h>
#include <unistd.h>

#include "io.h"

namespace didi {
namespace {

void (*cleanup_first)() = nullptr;

void write_error(const char* text) {
  write_all(STDERR_FILENO, text, strlen(text));
}

}  // namespace

void say(const char* object, const char* what, const char* reason) {
  write_error("didi: ");
  if (object != nullptr) {
    write_error(object);
    write_error(": ");
  }
  write_error(what);
  if (reason != nullptr) {
    write_error(": ");
    write_error(reason);
  }
  write_error("\n");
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
