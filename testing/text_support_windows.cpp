#include <windows.h>

#include "testing/text_support.h"

namespace kw {

namespace {

void AppendUtf8(std::string& out, const wchar_t* wide, int n) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, n, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(size));
  ::WideCharToMultiByte(CP_UTF8, 0, wide, n, out.data() + at, size, nullptr, nullptr);
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  // Character by character (code page 936), so that a byte that starts no GBK character, or a
  // character cut off at the end, becomes U+FFFD on its own.
  std::string out;
  size_t i = 0;
  while (i < gbk.size()) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    const int length = b >= 0x81 && b <= 0xFE && i + 1 < gbk.size() ? 2 : 1;
    wchar_t wide[2];
    const int n = ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data() + i, length, wide, 2);
    if (n > 0) {
      AppendUtf8(out, wide, n);
    } else {
      out += "\xEF\xBF\xBD";
      i += 1;
      continue;
    }
    i += static_cast<size_t>(length);
  }
  return out;
}

}  // namespace kw
