// Duplicate removal and seed refinement on a deep crawl's worth of results: keywords of 4 to 12
// Chinese characters, a third of them repeats of earlier lines, and 20 seeds. Both tools run
// through the recording view, once with no change reaction (the tools' own cost) and once with
// the result box saved to a category file after every change, as in the window; a bare view
// that only holds the texts shows the tools' own cost.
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

#include "core/text.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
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

// A view that only holds the texts, to show the tools' own cost apart from the recording.
class BareView : public MainView {
 public:
  Text SeedText() override { return seed_; }
  void SetSeedText(const Text& text) override { seed_ = text; }
  Text ResultText() override { return result_; }
  void SetResultText(const Text& text) override { result_ = text; }
  void AppendResultText(const Text& text) override { result_ += text; }
  void SetStatus(const Text& text) override { status_ = text; }
  void AppendStatus(const Text& text) override { status_ += text; }
  void SetDepthText(const Text&) override {}
  void SetDelayText(const Text&) override {}
  void SetCategoryCaption(int, const Text&) override {}
  Answer ShowMessage(const Text&, const Text&, Buttons) override { return Answer::Ok; }

 private:
  Text seed_, result_, status_;
};

// Recorded: the recording view, no change reaction. Saved: the recording view with the category
// saves bound, so every change of the result box reaches data/jg-1.txt. Bare: the bare view.
enum class Mode { Recorded, Saved, Bare };

template <void (*Tool)(MainView&), Mode mode>
void RunTool(benchmark::State& state) {
  const Lists& lists = ListsOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<ScopedWorkingDir> inDir;
  if (mode == Mode::Saved) {
    dir = std::make_unique<TempDir>();
    std::filesystem::create_directory(*dir / "data");
    inDir = std::make_unique<ScopedWorkingDir>(dir->path());
  }
  size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<MainView> view;
    std::unique_ptr<App> app;
    if (mode == Mode::Bare) {
      view = std::make_unique<BareView>();
      view->SetSeedText(lists.seeds);
      view->SetResultText(lists.results);
    } else {
      auto recording = std::make_unique<RecordingView>();
      recording->UserEditsSeed(lists.seeds);
      recording->UserEditsResult(lists.results);
      app = std::make_unique<App>(*recording);
      if (mode == Mode::Saved) {
        app->state.seedPath = "data\\zz-1.txt";
        app->state.resultPath = "data\\jg-1.txt";
        BindBoxReactions(*app, *recording);
      }
      view = std::move(recording);
    }
    state.ResumeTiming();

    Tool(*view);

    state.PauseTiming();
    kept = CountLines(view->ResultText());
    if (mode == Mode::Saved && ReadBytes(*dir / "data/jg-1.txt") != view->ResultText())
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

BENCHMARK(RunTool<DuplicateRemoval, Mode::Recorded>)->Name("DuplicateRemoval")->Apply(Sizes);
BENCHMARK(RunTool<SeedRefinement, Mode::Recorded>)->Name("SeedRefinement")->Apply(ManySeeds);
BENCHMARK(RunTool<DuplicateRemoval, Mode::Saved>)->Name("DuplicateRemoval_Saved")->Apply(Sizes);
BENCHMARK(RunTool<SeedRefinement, Mode::Saved>)->Name("SeedRefinement_Saved")->Apply(Sizes);
BENCHMARK(RunTool<DuplicateRemoval, Mode::Bare>)->Name("DuplicateRemoval_Bare")->Apply(Sizes);
BENCHMARK(RunTool<SeedRefinement, Mode::Bare>)->Name("SeedRefinement_Bare")->Apply(ManySeeds);

}  // namespace
}  // namespace kw

BENCHMARK_MAIN();
