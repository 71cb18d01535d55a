// Duplicate removal and seed refinement on a deep crawl's worth of results: keywords of 4 to 12
// Chinese characters, a third of them repeats of earlier lines, and 20 seeds. Both tools run
// through the recording view, once with no change reaction (the tools' own cost) and once with
// the result box saved to a category file after every change, as in the window.
//
//   tools_bench   (100,000 and 200,000 lines: the time should double; refinement also with
//                  2,000 seeds: the time should stay)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/testing/recording_view.h"
#include "core/testing/temp_dir.h"
#include "core/text.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"

namespace kw {
namespace {

struct Lists {
  Text results;
  Text seeds;
};

// Keywords are made of words of one to three common characters (GB2312 level 1: lead bytes 0xB0
// to 0xD6, trail bytes 0xA1 to 0xFE).
Lists MakeLists(int lines, int seeds) {
  std::mt19937 engine(12345);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(engine);
  };
  std::vector<Text> words(400);
  for (Text& word : words) {
    const int characters = pick(1, 3);
    for (int c = 0; c < characters; ++c) {
      word += static_cast<char>(pick(0xB0, 0xD6));
      word += static_cast<char>(pick(0xA1, 0xFE));
    }
  }
  std::vector<Text> keywords;
  keywords.reserve(lines);
  Lists lists;
  for (int i = 0; i < lines; ++i) {
    if (i > 0 && pick(0, 2) == 0) {
      keywords.push_back(keywords[pick(0, i - 1)]);
    } else {
      const int characters = pick(4, 12);
      Text keyword;
      while (static_cast<int>(keyword.size()) < 2 * characters)
        keyword += words[pick(0, static_cast<int>(words.size()) - 1)];
      keyword.resize(2 * characters);
      keywords.push_back(std::move(keyword));
    }
    lists.results += keywords.back();
    lists.results += kCrLf;
  }
  // 20 seeds are words; any further ones are three random characters, which seldom match.
  for (int s = 0; s < seeds; ++s) {
    if (s < 20) {
      lists.seeds += words[pick(0, static_cast<int>(words.size()) - 1)];
    } else {
      for (int c = 0; c < 3; ++c) {
        lists.seeds += static_cast<char>(pick(0xB0, 0xD6));
        lists.seeds += static_cast<char>(pick(0xA1, 0xFE));
      }
    }
    lists.seeds += kCrLf;
  }
  return lists;
}

const Lists& ListsOf(int lines, int seeds) {
  static std::map<std::pair<int, int>, Lists> cache;
  auto it = cache.find({lines, seeds});
  if (it == cache.end()) it = cache.emplace(std::pair{lines, seeds}, MakeLists(lines, seeds)).first;
  return it->second;
}

enum class Save { None, EveryChange };

template <void (*Tool)(MainView&), Save save>
void RunTool(benchmark::State& state) {
  const Lists& lists = ListsOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<ScopedWorkingDir> inDir;
  if (save == Save::EveryChange) {
    dir = std::make_unique<TempDir>();
    std::filesystem::create_directory(*dir / "data");
    inDir = std::make_unique<ScopedWorkingDir>(dir->path());
  }
  size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto view = std::make_unique<RecordingView>();
    auto app = std::make_unique<App>(*view);
    view->UserEditsSeed(lists.seeds);
    view->UserEditsResult(lists.results);
    if (save == Save::EveryChange) {
      app->state.seedPath = "data\\zz-1.txt";
      app->state.resultPath = "data\\jg-1.txt";
      BindBoxReactions(*app, *view);
    }
    state.ResumeTiming();

    Tool(*view);

    state.PauseTiming();
    kept = CountLines(view->ResultText());
    if (save == Save::EveryChange && ReadBytes(*dir / "data/jg-1.txt") != view->ResultText())
      state.SkipWithError("the result file does not hold the box");
    app.reset();
    view.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["kept"] = static_cast<double>(kept);
}

// Result lines, seeds.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"lines", "seeds"});
  b->Args({100000, 20})->Args({200000, 20})->Unit(benchmark::kMillisecond)->UseRealTime();
}
// Refinement does not slow down with the number of seeds.
void ManySeeds(benchmark::internal::Benchmark* b) {
  Sizes(b);
  b->Args({100000, 2000});
}

BENCHMARK(RunTool<DuplicateRemoval, Save::None>)->Name("DuplicateRemoval")->Apply(Sizes);
BENCHMARK(RunTool<SeedRefinement, Save::None>)->Name("SeedRefinement")->Apply(ManySeeds);
BENCHMARK(RunTool<DuplicateRemoval, Save::EveryChange>)
    ->Name("DuplicateRemoval_SavedPerLine")
    ->Apply(Sizes);
BENCHMARK(RunTool<SeedRefinement, Save::EveryChange>)
    ->Name("SeedRefinement_SavedPerLine")
    ->Apply(Sizes);

}  // namespace
}  // namespace kw

BENCHMARK_MAIN();
