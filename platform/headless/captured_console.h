// The console for code that runs didi's locator outside the dialogue
// (didi-image, the benchmark): the whole console contract, with what the
// locator writes kept for the caller to read, and no keys.
#pragma once
#include <string>

namespace captured {

// What was written since the last clear().
const std::string& output();
void clear();

}  // namespace captured
