// DOS services through int 21h, for a real-mode program built with gcc -m16.
#pragma once
#include <stdint.h>

namespace dos {

constexpr uint16_t stdin_handle = 0;
constexpr uint16_t stdout_handle = 1;
constexpr uint16_t stderr_handle = 2;

// Reads (AH=3Fh) or writes (AH=40h) count bytes at ds:bytes on a handle;
// returns the count moved, 0 at the end of a file or on failure.
inline uint16_t transfer(uint16_t function, uint16_t handle, const void* bytes, uint16_t count) {
  uint16_t done;
  bool failed;
  __asm__ volatile("int $0x21"
                   : "=a"(done), "=@ccc"(failed)
                   : "a"(function), "b"(handle), "c"(count), "d"(bytes)
                   : "memory");
  return failed ? 0 : done;
}

// The same at seg:0, for memory outside the program's segment.
inline uint16_t transfer_far(uint16_t function, uint16_t handle, uint16_t seg, uint16_t count) {
  uint16_t done;
  bool failed;
  __asm__ volatile(
      "push %%ds\n\t"
      "mov %w[seg], %%ds\n\t"
      "int $0x21\n\t"
      "pop %%ds"
      : "=a"(done), "=@ccc"(failed)
      : "a"(function), "b"(handle), "c"(count), "d"(0u), [seg] "S"(seg)
      : "memory");
  return failed ? 0 : done;
}

constexpr uint16_t read_function = 0x3F00;
constexpr uint16_t write_function = 0x4000;

inline uint16_t read(uint16_t handle, void* bytes, uint16_t count) {
  return transfer(read_function, handle, bytes, count);
}

inline uint16_t write(uint16_t handle, const void* bytes, uint16_t count) {
  return transfer(write_function, handle, bytes, count);
}

// Whether a handle is a character device (the console) rather than a file.
inline bool is_device(uint16_t handle) {
  uint16_t info;
  bool failed;
  __asm__ volatile("int $0x21" : "=d"(info), "=@ccc"(failed) : "a"(uint16_t{0x4400}), "b"(handle));
  return !failed && (info & 0x80) != 0;
}

// Console input without echo and without a Ctrl-C check.
inline uint8_t console_key() {
  uint16_t ax;
  __asm__ volatile("int $0x21" : "=a"(ax) : "a"(uint16_t{0x0700}));
  return static_cast<uint8_t>(ax);
}

// Creates or truncates a file; returns its handle, or 0xFFFF on failure.
inline uint16_t create(const char* path) {
  uint16_t handle;
  bool failed;
  __asm__ volatile("int $0x21"
                   : "=a"(handle), "=@ccc"(failed)
                   : "a"(uint16_t{0x3C00}), "c"(uint16_t{0}), "d"(path)
                   : "memory");
  return failed ? 0xFFFF : handle;
}

// Opens a file for reading; returns its handle, or 0xFFFF on failure.
inline uint16_t open_read(const char* path) {
  uint16_t handle;
  bool failed;
  __asm__ volatile("int $0x21"
                   : "=a"(handle), "=@ccc"(failed)
                   : "a"(uint16_t{0x3D00}), "d"(path)
                   : "memory");
  return failed ? 0xFFFF : handle;
}

inline void close(uint16_t handle) {
  __asm__ volatile("int $0x21" : : "a"(uint16_t{0x3E00}), "b"(handle) : "memory");
}

[[noreturn]] inline void terminate(uint8_t status) {
  __asm__ volatile("int $0x21" : : "a"(uint16_t(0x4C00 | status)));
  __builtin_unreachable();
}

}  // namespace dos
