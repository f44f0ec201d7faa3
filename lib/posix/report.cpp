/*
 * Writes a failure line to standard error piece by piece, unbuffered, putting a colon and a space
 * between the parts; a failed write is passed over and the rest still tried.
 */
#include "report.h"

#include <string.h>
#include <unistd.h>

#include "whole_io.h"

namespace didi {
namespace {

void write_error(const char* text) {
  write_all(STDERR_FILENO, text, strlen(text));
}

}  // namespace

void report(const char* program, const char* object, const char* what, const char* reason) {
  write_error(program);
  write_error(": ");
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

}  // namespace didi
