// Whether the run has passed its commit point: once the string is saved, the
// run has succeeded whatever happens next (commit.h's mark_saved sets it).
#pragma once

namespace didi {

bool saved();

}  // namespace didi
