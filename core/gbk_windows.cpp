// The tool's own texts turned into GBK on Windows: code page 936, the system's GBK.
#include <windows.h>

#include <string>

#include "core/gbk.h"

namespace kw {

Text Gbk(std::string_view utf8) {
  if (utf8.empty()) return Text();
  // An explicit length, not -1, so no terminating NUL enters either result.
  const int inSize = static_cast<int>(utf8.size());
  // Each conversion runs twice: a call without a buffer returns the needed length, and the second
  // call fills a buffer of that length.
  const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inSize, nullptr, 0);
  // Invalid input or a failed call yields an empty Text.
  if (wide <= 0) return Text();
  std::wstring characters(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inSize, characters.data(), wide);
  // With WC_NO_BEST_FIT_CHARS, a character that has no exact GBK form becomes "?" rather than a
  // look-alike.
  const int size = ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, characters.data(), wide,
                                         nullptr, 0, "?", nullptr);
  if (size <= 0) return Text();
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, characters.data(), wide, out.data(), size, "?",
                        nullptr);
  return out;
}

}  // namespace kw
