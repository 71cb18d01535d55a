#include "testing/text_support.h"

// GbkToUtf8 is in text_support_posix.cpp and text_support_windows.cpp.

namespace kw {

Text JoinLines(const LineList& lines) {
  Text out;
  for (const Text& line : lines) {
    out += line;
    out += kCrLf;
  }
  return out;
}

}  // namespace kw
