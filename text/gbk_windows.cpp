// The tool's own texts turned into GBK on Windows: code page 936, the system's GBK.
#include <windows.h>

#include <string>

#include "text/gbk.h"

namespace kw {

Text Gbk(std::string_view utf8) {
  if (utf8.empty()) return Text();
  const int inSize = static_cast<int>(utf8.size());
  const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inSize, nullptr, 0);
  if (wide <= 0) return Text();
  std::wstring characters(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inSize, characters.data(), wide);
  // Character by character, so that one GBK can't hold becomes one '?' (a character beyond the
  // first plane is two UTF-16 units).
  Text out;
  out.reserve(characters.size() * 2);
  for (size_t i = 0; i < characters.size();) {
    const bool pair = i + 1 < characters.size() && IS_HIGH_SURROGATE(characters[i]) &&
                      IS_LOW_SURROGATE(characters[i + 1]);
    const int units = pair ? 2 : 1;
    char bytes[8];
    BOOL usedDefault = FALSE;
    const int n = ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, characters.data() + i, units,
                                        bytes, sizeof bytes, "?", &usedDefault);
    if (n > 0 && !usedDefault) {
      out.append(bytes, static_cast<size_t>(n));
    } else {
      out += '?';
    }
    i += static_cast<size_t>(units);
  }
  return out;
}

}  // namespace kw
