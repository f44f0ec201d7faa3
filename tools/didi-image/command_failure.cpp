/*
 * Prints a message at once or throws it as a Failure, with an empty part handed to didi::report as
 * a null pointer.
 */
#include "command_failure.h"

#include "report.h"

namespace {

// The pointer borrows from text and lasts only as long as it.
const char* or_null(const std::string& text) {
  return text.empty() ? nullptr : text.c_str();
}

}  // namespace

void say(const std::string& object, const std::string& what, const std::string& reason) {
  didi::report("didi-image", or_null(object), what.c_str(), or_null(reason));
}

void fail(const std::string& object, const std::string& what, const std::string& reason) {
  throw Failure{object, what, reason};
}

void refuse(const std::string& why) {
  throw Failure{"", why, ""};
}

void refuse_existing(const std::string& path) {
  refuse(path + " exists; add --force to replace it");
}
