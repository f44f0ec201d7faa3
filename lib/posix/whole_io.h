// Reads and writes that go on after a partial transfer or an interrupted
// call, for both Linux programs.
#pragma once
#include <stddef.h>
#include <sys/types.h>

namespace didi {

// Moves count bytes between bytes and fd at offset; returns how many moved:
// fewer at the end of the file, or on an error, which errno then names.
size_t read_all(int fd, void* bytes, size_t count, off_t offset);
size_t write_all(int fd, const void* bytes, size_t count, off_t offset);

// Writes count bytes at fd's position (a terminal, a pipe); false on an
// error, which errno names.
bool write_all(int fd, const void* bytes, size_t count);

}  // namespace didi
