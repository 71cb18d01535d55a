#include "tools/duplicate_removal.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "text/gbk.h"
#include "tools/list_lines.h"
#include "tools/tool_run.h"

namespace kw {

namespace {

// Whether each line is the last one with its bytes; an empty line always is (two empty lines are
// never the same line). The lines are visited from the end and looked up in one open-addressing
// table of the lines met so far: a slot holds a line's number and part of its hash, so a line is
// compared only with lines of the same hash part, and the work is linear in the lines' length.
// Index is the width of a line number: 32 bits unless there are four billion lines.
template <typename Index>
std::vector<char> LastOfTheirBytes(const std::vector<std::string_view>& lines) {
  struct Slot {
    Index tag;   // the upper half of the hash (the lower bits find the slot)
    Index line;  // the line's number + 1; 0: the slot is free
  };
  const size_t n = lines.size();
  size_t capacity = 16;
  while (capacity < 2 * n) capacity *= 2;
  const size_t mask = capacity - 1;
  std::vector<Slot> slots(capacity, Slot{0, 0});
  std::vector<char> last(n, 0);
  const std::hash<std::string_view> hash;
  for (size_t i = n; i-- > 0;) {
    if (lines[i].empty()) {
      last[i] = 1;
      continue;
    }
    const size_t h = hash(lines[i]);
    const auto tag = static_cast<Index>(h >> (sizeof(size_t) * 4));
    size_t slot = h & mask;
    bool met = false;
    for (; slots[slot].line != 0; slot = (slot + 1) & mask) {
      if (slots[slot].tag == tag && lines[slots[slot].line - 1] == lines[i]) {
        met = true;
        break;
      }
    }
    if (!met) {
      slots[slot] = Slot{tag, static_cast<Index>(i + 1)};
      last[i] = 1;
    }
  }
  return last;
}

std::vector<char> LastOfTheirBytes(const std::vector<std::string_view>& lines) {
  if (lines.size() < std::numeric_limits<uint32_t>::max()) return LastOfTheirBytes<uint32_t>(lines);
  return LastOfTheirBytes<size_t>(lines);
}

}  // namespace

void DuplicateRemoval(MainView& view, RunSaves* saves, ListRewrites* rewrites) {
  const Text box = view.ResultText();
  const std::vector<std::string_view> lines = LineViews(box);
  const size_t n = lines.size();
  const Text opening = Gbk("  现在开始对 ") + CountText(n) + Gbk("行 关键词进行去重复操作，");
  view.SetStatus(opening);

  const std::vector<char> last = LastOfTheirBytes(lines);
  std::vector<std::string_view> kept;
  for (size_t i = 0; i < n; ++i) {
    if (last[i]) kept.push_back(lines[i]);
  }
  const size_t count = WriteListBack(view, rewrites, kept);
  ShowClosingStatus(view, opening,
                    Gbk(" 去重复完成，现在还有 ") + CountText(count) + Gbk(" 个结果关键词！"),
                    saves);
}

void StartDuplicateRemoval(App& app) {
  StartToolRun(app, DuplicateRemoval);
}

}  // namespace kw
