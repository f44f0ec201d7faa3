// The memory file most tests lay: HELLO of 200 bytes, its name at linear
// 0x1C650, where didi shows its data area as 7264:98; and the keys that find
// it and save HI there.
#pragma once
#include <string>

#include "keypad_keys.h"
#include "layout.h"

namespace hello_image {

const image::MemoryFile file{0x1C650, 200, "HELLO"};
const std::string keys =
    "HELL9" + keypad::enter + "200" + keypad::enter + "HI" + keypad::enter + "x";

}  // namespace hello_image
