/*
 * Counts the text's bytes first, because DOS writes by count.
 */
#include "dos.h"

void dos_write_text(uint16_t handle, const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  dos_write(handle, text, length);
}
