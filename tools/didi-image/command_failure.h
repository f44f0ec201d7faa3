// How didi-image says what went wrong: one line on standard error,
// "didi-image: object: what: reason". A command throws a Failure up to the
// runner, which says it; warnings and waiting are said at once.
#pragma once
#include <string>

// Says it; an empty object or reason is left out.
void say(const std::string& object, const std::string& what, const std::string& reason = "");

struct Failure {
  std::string object, what, reason;
};

// Something the host did not do: the object, what could not be done, why.
[[noreturn]] void fail(const std::string& object, const std::string& what,
                       const std::string& reason);

// A request that is not carried out, and why, in one phrase.
[[noreturn]] void refuse(const std::string& why);

// new without --force, on an image that is there.
[[noreturn]] void refuse_existing(const std::string& path);
