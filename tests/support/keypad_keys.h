// The keypad's extended keys as key scripts hold them: 0 and the scan code.
#pragma once
#include <string>

#include "keys.h"

namespace keypad {

inline std::string extended(uint8_t scan) {
  return std::string(1, static_cast<char>(didi::keys::extended)) + static_cast<char>(scan);
}

inline const std::string enter = extended(didi::keys::enter);
inline const std::string f6 = extended(didi::keys::f6);
inline const std::string shift = extended(didi::keys::shift);
inline const std::string alt = extended(didi::keys::alt);
inline const std::string left = extended(didi::keys::left);
inline const std::string del = extended(didi::keys::del);

}  // namespace keypad
