// The one copy into memory, as didi makes it through either backend's store
// (the image's lock, or the machine stopped): the string and its NUL at
// dest, in the runs of linear addresses they take, by the one transaction
// of every writer (transaction.h), with the memory file checked to be as the
// locator found it. The outcome has one message, said here for both
// backends: nothing written, the old bytes put back, or the data area that
// may hold part of the string; and a machine that may still be stopped.
#pragma once
#include <stdint.h>

#include "address.h"
#include "found_block.h"
#include "transaction.h"
#include "zudovor.h"

namespace didi {

// The most bytes the copy writes: the dialogue's string and its NUL.
const uint32_t most_saved = max_example + 1;

// A backend's store for the save: the memory is as found when the block
// the locator found at dest compares the same (MemoryNow); changed says why
// nothing was written when it does not.
class SaveStore : public Store<LinearAddress>, public MemoryNow {
 public:
  SaveStore(const char* object_name, const char* changed_text, FarAddress dest)
      : object(object_name), changed(changed_text), dest_(dest) {}
  const char* const object;   // the image's path or the stub's address
  const char* const changed;  // why nothing was written when the memory file is not as found
  // Inline: a class with no function out of line has its type information
  // wherever it is used, as a test that derives from it (with RTTI) needs.
  bool as_found() override {
    if (block_as_found(dest_, *this)) return true;
    if (why == nullptr) why = changed;
    return false;
  }

 protected:
  ~SaveStore() = default;
  FarAddress dest_;
};

// Copies text and its NUL to dest through store, under taken.
Outcome save(SaveStore& store, MemoryTaken& taken, FarAddress dest, const char* text);

// Says the outcome: a failure ends the process with status 2 (a signal
// that cut a wait short acts first, unless the machine may still be
// stopped: that is said); a save marks the commit point, and a
// machine that may still be stopped after it is said. Then a signal that
// came meanwhile acts.
void say_outcome(const SaveStore& store, MemoryTaken& taken, const Outcome& outcome);

}  // namespace didi
