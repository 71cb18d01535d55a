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
#include <string>
#include <utility>
#include <vector>

#include "bench/keyword_lists.h"
#include "files/file_names.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "text/text.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"
#include "tools/tool_run.h"

namespace kw {
namespace {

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
  void SetSeedText(Text text) override { seed_ = std::move(text); }
  Text ResultText() override { return result_; }
  void SetResultText(Text text) override { result_ = std::move(text); }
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
// saves bound, so every change of the result box reaches data/jg-1.txt through the saver on its
// own thread, and the run writing the list back as in the tool (the file keeps the old list until
// the run's last line; the run ends once every save is made). Bare: the bare view.
enum class Mode { Recorded, Saved, Bare };

template <ToolRun Tool, Mode mode>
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
        app->state.seedPath = FileName("data\\zz-1.txt");
        app->state.resultPath = FileName("data\\jg-1.txt");
        BindBoxReactions(*app, *recording);
        app->saver.StartThread();
      }
      view = std::move(recording);
    }
    state.ResumeTiming();

    if (mode == Mode::Saved) {
      RunSaves saves(app->state.resultSaves, app->saver);
      Tool(*view, &saves, &app->state.listRewrites);
      app->saver.Wait();
    } else {
      Tool(*view, nullptr, nullptr);
    }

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
