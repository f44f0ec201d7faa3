// The one copy into memory, written once for both backends: take the memory
// (the image's lock, or the machine stopped), check that the memory file is
// still as the locator found it, keep the old bytes, write the string and
// its NUL so that they stay (synced, or read back), and after any failure
// once a write has begun put the old bytes back; then give it back. Each outcome
// has one message: nothing written, the old bytes put back, or the data
// area that may hold part of the string.
#pragma once
#include <stdint.h>

#include "address.h"
#include "found_block.h"
#include "shared_image.h"
#include "zudovor.h"

namespace didi {

// The most bytes the copy writes: the dialogue's string and its NUL.
const uint32_t most_saved = max_example + 1;

// What a backend does for the save. A step that fails returns false with
// why set (and what, where the step is not the save itself).
class Store : public MemoryNow {
 public:
  const char* object;   // the image's path or the stub's address
  const char* changed;  // why nothing was written when the memory file is not as found
  const char* what = "cannot save the example string";
  const char* why = nullptr;
  // Why the old bytes were not put back, where nothing was written for them.
  const char* not_put_back = nullptr;

  // Takes the memory for the runs, with the ending signals blocked.
  virtual bool take(const Piece (&runs)[max_pieces]) = 0;
  virtual bool read(const Piece& run, uint8_t* into) = 0;
  // Last before the first write: nothing has been written yet.
  virtual bool prepare(const Piece (&runs)[max_pieces]) = 0;
  // Every run's bytes written so that they stay.
  virtual bool write(const Piece (&runs)[max_pieces]) = 0;
  // The old bytes back in every run, made sure of.
  virtual bool put_back(const Piece (&runs)[max_pieces]) = 0;
  // Gives the memory back once the string is saved.
  virtual void give_back() = 0;
  // Gives it back on a failure, before the failure is said: null, or what
  // could not be given back, for the line.
  virtual const char* abandon() = 0;

 protected:
  ~Store() = default;
};

// Copies text and its NUL to dest through store; on a failure says it and
// ends the process with status 2.
void save(Store& store, FarAddress dest, const char* text);

}  // namespace didi
