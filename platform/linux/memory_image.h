// The memory window of didi on Linux, backed by a memory image.
#pragma once

namespace didi {

// Reads the memory image at path and opens it for writing; on failure
// reports it and ends the process with status 2.
void open_memory_image(const char* path);

}  // namespace didi
