#include "tools/duplicate_removal.h"

#include <functional>
#include <string_view>
#include <vector>

#include "core/gbk.h"
#include "tools/list_lines.h"
#include "tools/tool_run.h"

namespace kw {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// For every line, the index of the last line with the same bytes; for an empty line, kNone (two
// empty lines are never the same line). Equal lines are grouped through one open-addressing
// table over the lines' hashes, so the work is linear in the total length of the lines.
std::vector<size_t> LastOccurrences(const std::vector<std::string_view>& lines) {
  const size_t n = lines.size();
  size_t capacity = 16;
  while (capacity < 2 * n) capacity *= 2;
  const size_t mask = capacity - 1;
  std::vector<size_t> slots(capacity, kNone);  // group number, or kNone for a free slot
  std::vector<size_t> groupOf(n, kNone);
  std::vector<size_t> lastOfGroup;
  std::vector<size_t> hashOfGroup;
  const std::hash<std::string_view> hash;
  for (size_t i = 0; i < n; ++i) {
    if (lines[i].empty()) continue;
    const size_t h = hash(lines[i]);
    size_t slot = h & mask;
    while (slots[slot] != kNone) {
      const size_t g = slots[slot];
      if (hashOfGroup[g] == h && lines[lastOfGroup[g]] == lines[i]) break;
      slot = (slot + 1) & mask;
    }
    if (slots[slot] == kNone) {
      slots[slot] = lastOfGroup.size();
      lastOfGroup.push_back(i);
      hashOfGroup.push_back(h);
    } else {
      lastOfGroup[slots[slot]] = i;
    }
    groupOf[i] = slots[slot];
  }
  std::vector<size_t> last(n, kNone);
  for (size_t i = 0; i < n; ++i) {
    if (groupOf[i] != kNone) last[i] = lastOfGroup[groupOf[i]];
  }
  return last;
}

}  // namespace

void DuplicateRemoval(MainView& view, RunSaves* saves) {
  const Text box = view.ResultText();
  const std::vector<std::string_view> lines = LineViews(box);
  const size_t n = lines.size();
  const Text opening = Gbk("  现在开始对 ") + CountText(n) + Gbk("行 关键词进行去重复操作，");
  view.SetStatus(opening);
  view.SetResultText("");

  const std::vector<size_t> last = LastOccurrences(lines);
  for (size_t i = 0; i < n; ++i) {
    if (lines[i].empty() || last[i] == i) view.AppendResultText(WithLineEnd(lines[i]));
  }

  const size_t count = CountLines(view.ResultText());
  ShowClosingStatus(view, opening,
                    Gbk(" 去重复完成，现在还有 ") + CountText(count) + Gbk(" 个结果关键词！"),
                    saves);
}

void StartDuplicateRemoval(App& app) {
  StartToolRun(app, DuplicateRemoval);
}

}  // namespace kw
