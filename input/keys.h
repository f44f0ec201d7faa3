// The keypad's extended keys: the console gives each as 0 and its scan code,
// the PC keyboard's code for the key that stands for it.
#pragma once
#include <stdint.h>

namespace didi {
namespace keys {

const uint8_t extended = 0x00;  // comes before a scan code

const uint8_t enter = 0x1C;  // finish
const uint8_t f6 = 0x40;     // finish
const uint8_t shift = 0x2A;  // case toggle (the PC's left Shift)
const uint8_t alt = 0x38;    // mode toggle
const uint8_t left = 0x4B;   // erase (cursor left)
const uint8_t del = 0x53;    // erase (Delete)

}  // namespace keys
}  // namespace didi
