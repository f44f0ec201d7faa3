// The few library routines the compiler may call on its own.
#include <stddef.h>

extern "C" {

void* memcpy(void* dest, const void* src, size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  while (count-- != 0) *d++ = *s++;
  return dest;
}

void* memmove(void* dest, const void* src, size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  // memcpy runs upwards, so a lower dest overwrites only source bytes already read; otherwise the
  // loop below starts at the end: 3 bytes moved from offset 0 to 1 go in the order 2, 1, 0.
  if (d < s) return memcpy(dest, src, count);
  while (count-- != 0) d[count] = s[count];
  return dest;
}

// Only the low byte of value is stored: 0x1FF fills with 0xFF.
void* memset(void* dest, int value, size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  while (count-- != 0) *d++ = static_cast<unsigned char>(value);
  return dest;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; count != 0; --count, ++x, ++y) {
    // The first difference decides, compared unsigned: 0x80 ranks above 0x7F.
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}
}
