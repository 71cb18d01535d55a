#include "tools/duplicate_removal.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/gbk.h"
#include "tools/line_views.h"

namespace kw {

void DuplicateRemoval(MainView& view) {
  const Text box = view.ResultText();
  const std::vector<std::string_view> lines = LineViews(box);
  const size_t n = lines.size();
  view.SetStatus(Gbk("  现在开始对 ") + CountText(n) + Gbk("行 关键词进行去重复操作，"));
  view.SetResultText("");

  // Where each non-empty line occurs last. A line is a repeat exactly when the same bytes occur
  // again further down; two empty lines are never the same line, so every empty line stays.
  std::unordered_map<std::string_view, size_t> last;
  last.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (!lines[i].empty()) last.insert_or_assign(lines[i], i);
  }
  for (size_t i = 0; i < n; ++i) {
    if (lines[i].empty() || last.find(lines[i])->second == i)
      view.AppendResultText(WithLineEnd(lines[i]));
  }

  const size_t count = CountLines(view.ResultText());
  view.AppendStatus(Gbk(" 去重复完成，现在还有 ") + CountText(count) + Gbk(" 个结果关键词！"));
}

void StartDuplicateRemoval(App& app) {
  if (!app.startWorker) return;
  MainView& view = app.view;
  app.startWorker([&view] { DuplicateRemoval(view); });
}

}  // namespace kw
