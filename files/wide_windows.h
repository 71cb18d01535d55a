// UTF-8 to the wide (UTF-16) strings of the Windows API. Windows builds only.
#pragma once

#include <string>

namespace kw::sys {

// The UTF-16 form of a UTF-8 string (bytes that are no UTF-8 become U+FFFD).
std::wstring Wide(const char* utf8);
inline std::wstring Wide(const std::string& utf8) {
  return Wide(utf8.c_str());
}

}  // namespace kw::sys
