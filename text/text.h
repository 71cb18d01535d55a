// Text rules shared by every part of the tool. A Text is a GBK byte string that never holds a
// NUL byte; lengths and positions count bytes and positions are 1-based (-1: not found).
// Every character-wise scan steps over a byte of 0x80 or above together with the byte after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

using Text = std::string;
using LineList = std::vector<Text>;

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr char kQuote = '"';

inline bool IsLeadByte(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// Lines separated by CR LF; a trailing CR LF adds no empty last line.
LineList SplitLines(std::string_view text);
// Calls visit(line) for every line SplitLines would make, without copying.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit);
// Number of lines SplitLines would make.
size_t CountLines(std::string_view text);

int32_t TextLength(std::string_view text);
int32_t FindText(std::string_view haystack, std::string_view needle);
Text ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText,
                 int32_t start, int32_t count);
int32_t ToInt(std::string_view text);
double ToNumber(std::string_view text);
Text NumberToText(int32_t value);
Text NumberToText(double value);
Text BytesToText(std::string_view bytes);

template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  const size_t n = text.size();
  size_t start = 0, pos = 0;
  while (pos + 2 <= n) {
    if (text[pos] == '\r' && text[pos + 1] == '\n') {
      visit(text.substr(start, pos - start));
      pos += 2;
      start = pos;
    } else if (IsLeadByte(text[pos])) {
      pos += 2;  // a lead byte carries the next byte with it, even a CR
    } else {
      pos += 1;
    }
  }
  if (start < n) visit(text.substr(start));
}

}  // namespace kw
