/*
 * GBK-aware text primitives: splitting and counting CR LF lines, byte length clamped to int32,
 * 1-based search and replace that step over two-byte characters so a match never starts on a
 * second byte, lenient number reading after full-width forms are folded to ASCII, and number
 * formatting that does not depend on the locale.
 */
#include "text/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kw {

// SplitLines and CountLines both go through ForEachLine, so the count always equals the number of
// split lines.
LineList SplitLines(std::string_view text) {
  LineList lines;
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

size_t CountLines(std::string_view text) {
  size_t count = 0;
  ForEachLine(text, [&](std::string_view) { ++count; });
  return count;
}

int32_t TextLength(std::string_view text) {
  constexpr size_t kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(text.size() < kMax ? text.size() : kMax);
}

// Returns a 1-based position or -1. An empty needle gives 1, or -1 in an empty haystack. A match
// is tried only where a character starts: the haystack B9 D8 BC FC is tried at 0 and 2, never at
// 1, so the needle D8 BC gives -1.
int32_t FindText(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return haystack.empty() ? -1 : 1;
  const size_t n = haystack.size(), m = needle.size();
  const char first = needle[0];
  size_t pos = 0;
  while (pos < n && n - pos >= m) {
    if (haystack[pos] == first && std::memcmp(haystack.data() + pos, needle.data(), m) == 0)
      return static_cast<int32_t>(pos + 1);
    if (IsLeadByte(haystack[pos])) {
      // The match at this last byte was already tried, so the needle "\xB9" in the haystack "\xB9"
      // still gives 1.
      if (pos + 1 >= n) break;  // a lead byte at the very end ends the search
      pos += 2;
    } else {
      pos += 1;
    }
  }
  return -1;
}

// start is 1-based and count caps the number of replacements. For "aaa", "a" → "x", start 2, count
// 5: "a" is copied, then two replacements give "axx".
Text ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText,
                 int32_t start, int32_t count) {
  if (start < 1) start = 1;
  if (text.empty() || oldText.empty() || static_cast<size_t>(start - 1) >= text.size())
    return Text(text);
  const size_t n = text.size(), m = oldText.size();
  Text out(text.substr(0, start - 1));
  size_t pos = start - 1;
  int32_t done = 0;
  while (n - pos >= m) {
    if (text.compare(pos, m, oldText) == 0) {
      out += newText;
      pos += m;
      if (++done >= count) break;
    } else {
      // Characters are copied up to the next one that may begin the old text; a lead byte at the
      // very end is copied alone.
      const size_t from = pos;
      // Copies whole characters until one begins with the old text's first byte or too few bytes
      // remain. In A1 22 22 the lead A1 carries the first quote with it.
      do {
        pos += IsLeadByte(text[pos]) && pos + 1 < n ? 2 : 1;
      } while (pos < n && n - pos >= m && text[pos] != oldText[0]);
      out.append(text.substr(from, pos - from));
    }
  }
  // The tail shorter than the old text, or the rest after count replacements.
  out.append(text.substr(pos));
  return out;
}

namespace {

// Folds full-width forms to half-width as the number readers do. A lead byte at the very end is
// kept as it is.
std::string FoldFullWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    if (c >= 0x80 && i + 1 < text.size()) {
      unsigned char d = text[i + 1];
      // Full-width ASCII A3 A1..A3 FE maps to 0x21..0x7E. For example A3 B2 minus 0x80 on the
      // second byte gives 0x32, '2'. Any byte from 0x80 up takes the next byte with it.
      if (c == 0xA3 && d >= 0xA1 && d <= 0xFE) {
        out += static_cast<char>(d - 0x80);
      } else if (c == 0xA1 && d == 0xA1) {
        out += ' ';
      } else if (c == 0xA1 && d == 0xAB) {
        out += '~';
      } else if (c == 0xA1 && (d == 0xEE || d == 0xEF)) {
        out += '*';
      } else {
        out += static_cast<char>(c);
        out += static_cast<char>(d);
      }
      i += 2;
    } else {
      out += static_cast<char>(c);
      i += 1;
    }
  }
  return out;
}

// A fixed set, so parsing does not change with the C locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

}  // namespace

// Reads sign and leading digits; everything after is ignored.
int32_t ToInt(std::string_view text) {
  const std::string s = FoldFullWidth(text);
  size_t i = SkipSpace(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Digits beyond the 32-bit range saturate.
  int64_t value = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    value = value * 10 + (s[i] - '0');
    // Capping at 2^32 keeps int64 from overflowing. "-99999999999" becomes -2^32, which the clamp
    // below turns into INT32_MIN.
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

double ToNumber(std::string_view text) {
  const std::string s = FoldFullWidth(text);
  size_t i = SkipSpace(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Gather the number in a plain form that from_chars reads the same in every locale.
  std::string number;
  bool digits = false;
  for (; i < s.size() && IsDigit(s[i]); ++i, digits = true) number += s[i];
  if (i < s.size() && s[i] == '.') {
    number += '.';
    for (++i; i < s.size() && IsDigit(s[i]); ++i, digits = true) number += s[i];
  }
  // A digit is needed before or after the point: "." and "abc" give 0.
  if (!digits) return 0.0;
  bool negativeExponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
      negativeExponent = s[j] == '-';
      exponent += s[j++];
    }
    bool expDigits = false;
    for (; j < s.size() && IsDigit(s[j]); ++j, expDigits = true) exponent += s[j];
    // d and D count as e. An exponent with no digits is dropped, so "1e" reads as 1.
    if (expDigits) number += exponent;
  }
  // ".5" becomes "0.5".
  if (number.front() == '.') number.insert(number.begin(), '0');
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)ptr;
  // "1e999" gives infinity, and a huge negative exponent gives 0.
  if (ec == std::errc::result_out_of_range)
    value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
  return negative ? -value : value;
}

Text NumberToText(int32_t value) {
  // Big enough for "-2147483648", 11 characters.
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Text(buffer, result.ptr);
}

Text NumberToText(double value) {
  // "%.13g" without the locale's decimal point.
  char buffer[64];
  // 13 significant digits with trailing zeros dropped: 1.0/3 gives "0.3333333333333", 2.5 gives
  // "2.5" and 1e20 gives "1e+20".
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
  return Text(buffer, result.ptr);
}

Text BytesToText(std::string_view bytes) {
  // Without a NUL, find returns npos and min keeps the whole size.
  return Text(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
}

}  // namespace kw
