// The memory window's one write: the backend opened makes it.
#include "commit.h"
#include "memory_backend.h"
#include "memwin.h"

namespace didi {

void (*copy_to_memory)(FarAddress dest, const char* text) = nullptr;

FarAddress _fstrcpy(FarAddress dest, const char* text) {
  commit_output();
  copy_to_memory(dest, text);
  return dest;
}

}  // namespace didi
