/*
 * Keeps only the result lines in which some seed line is found, in their order. Both boxes are
 * read once, one SeedMatcher built from all the seeds tests each result line, and WriteListBack
 * writes the kept lines back before the status reports their count.
 */
#include "tools/seed_refinement.h"

#include <string_view>
#include <vector>

#include "text/gbk.h"
#include "tools/list_lines.h"
#include "tools/seed_matcher.h"
#include "tools/tool_run.h"

namespace kw {

void SeedRefinement(MainView& view, RunSaves* saves, ListRewrites* rewrites) {
  const Text seedBox = view.SeedText();
  // These line views point into seedBox and resultBox, so both strings must outlive the matching
  // and the write-back.
  const std::vector<std::string_view> seeds = LineViews(seedBox);
  const Text resultBox = view.ResultText();
  const std::vector<std::string_view> results = LineViews(resultBox);
  const Text opening = Gbk("  现在开始对 ") + CountText(results.size()) +
                       Gbk("行 关键词进行提纯操作，对比种子有 ") + CountText(seeds.size()) +
                       Gbk(" 个，");
  view.SetStatus(opening);

  const SeedMatcher matcher(seeds);
  std::vector<std::string_view> kept;
  for (std::string_view line : results) {
    if (matcher.Matches(line)) kept.push_back(line);
  }
  const size_t count = WriteListBack(view, rewrites, kept);
  ShowClosingStatus(view, opening,
                    Gbk(" 提纯完成，现在还有 ") + CountText(count) + Gbk(" 个结果关键词！"), saves);
}

void StartSeedRefinement(App& app) {
  StartToolRun(app, SeedRefinement);
}

}  // namespace kw
