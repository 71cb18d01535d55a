// Small helpers the result tools share.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "core/main_view.h"
#include "core/save_records.h"
#include "core/text.h"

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

// A run's closing status: closing is appended to the run's opening status. When result saves
// failed during the run (saves may be null: nothing is known of the saves), the failed saves' own
// statuses stand on the line by now, so the line gets the opening status again, then the closing
// one and the note that the results were not all saved, naming the files. The caller has read the
// result box since its last append, so every save of the run has been asked for.
inline void ShowClosingStatus(MainView& view, const Text& opening, const Text& closing,
                              RunSaves* saves) {
  const Text note = saves ? saves->End() : Text();
  if (note.empty()) {
    view.AppendStatus(closing);
  } else {
    view.SetStatus(opening);
    view.AppendStatus(closing + note);
  }
}

}  // namespace kw
