// The result list as the tools read it and write it back: its lines, their count as the status
// shows it, a line with its line end.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace kw {

// The lines SplitLines makes of text, as views into it (text must outlive them).
inline std::vector<std::string_view> LineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

// A count as the status line shows it.
inline Text CountText(size_t count) {
  constexpr size_t kMax = std::numeric_limits<int32_t>::max();
  return NumberToText(static_cast<int32_t>(count < kMax ? count : kMax));
}

// A line as a list is written back: the line followed by CR LF.
inline Text WithLineEnd(std::string_view line) {
  Text out;
  out.reserve(line.size() + kCrLf.size());
  out.append(line);
  out.append(kCrLf);
  return out;
}

}  // namespace kw
