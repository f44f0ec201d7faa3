// The text console as the program uses it. Every platform implements these.
#pragma once
#include <stdint.h>

namespace didi {

// Returned by getch instead of a key code when the keyboard will never deliver
// another key (redirected input has run out).
const uint16_t end_of_input = 0x100;

// Clears the screen and homes the cursor.
void clrscr();

// Waits for a key and returns its code 0..255 without echo; an extended key
// gives 0 and then its scan code. Control codes come back as codes.
uint16_t getch();

// Tells the user that key input has ended and ends the process with status 2.
void input_ended();

// Writes raw bytes to standard output; the platform decides how to buffer.
void write_out(const char* bytes, uint16_t count);

// Writes one byte to standard output.
void putch(char c);

// Writes text and a line end. Every '\n' in a text is written as CR LF.
void puts(const char* text);

// Writes text; printf with a value replaces each "%u" by it in decimal.
void printf(const char* format);
void printf(const char* format, uint16_t value);

// Writes out standard output and ends the process with the given status.
void exit(int16_t status);

}  // namespace didi
