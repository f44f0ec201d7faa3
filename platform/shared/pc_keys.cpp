#include "pc_keys.h"

#include "keys.h"

namespace didi {
namespace {

struct KeyMapping {
  PcKey typed;
  PcKey keypad;
};

// Every other key, the keypad's own extended keys among them, is unchanged.
const KeyMapping pc_key_map[] = {
    {{pc::carriage_return, 0}, {keys::extended, keys::enter}},      // finish
    {{pc::tab, 0}, {keys::extended, keys::shift}},                  // case toggle
    {{keys::extended, pc::back_tab}, {keys::extended, keys::alt}},  // mode toggle
    {{pc::backspace, 0}, {keys::extended, keys::left}},             // erase
};

}  // namespace

PcKey keypad_key(PcKey typed) {
  if (typed.code >= 'a' && typed.code <= 'z') {
    typed.code = static_cast<uint8_t>(typed.code - 0x20);  // case is the toggle's
    return typed;
  }
  if (typed.code != 0) typed.scan = 0;
  for (unsigned i = 0; i < sizeof pc_key_map / sizeof pc_key_map[0]; ++i) {
    const KeyMapping& m = pc_key_map[i];
    if (m.typed.code == typed.code && m.typed.scan == typed.scan) return m.keypad;
  }
  return typed;
}

}  // namespace didi
