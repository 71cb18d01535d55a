// A crawl appends its finds to the result box block by block, and every block is saved at once
// (here on the asking thread, each save made before the next block, as a crawl's pauses let the
// saver make them one by one; each is flushed to disk). With the append path a save costs the
// block; rewriting the whole file each time costs the file, which makes a long crawl quadratic.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include "core/categories.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "text/gbk.h"

namespace kw {
namespace {

constexpr int kBlockLines = 10;

Text Block(int first) {
  Text block;
  for (int i = first; i < first + kBlockLines; ++i)
    block += Gbk("相关关键词") + NumberToText(i) + "\r\n";
  return block;
}

// Appends `lines` result lines in blocks of ten to an emptied result box and saves each block,
// as the append path does or (wholeRewrites) by rewriting the whole file every time.
void SaveCrawl(benchmark::State& state, bool wholeRewrites) {
  const int lines = static_cast<int>(state.range(0));
  size_t fileSize = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    ::mkdir((dir / "data").c_str(), 0755);
    RecordingView view;
    App app(view);
    app.state.resultPath = dir.path() + "\\data\\jg-1.txt";
    view.BindResultChanged([&](const BoxChange& change) {
      BoxChange save = change;
      if (wholeRewrites) save.kind = BoxChange::Kind::Replaced;
      SaveResultText(app, save);
    });
    view.SetResultText("");
    state.ResumeTiming();
    for (int i = 0; i < lines; i += kBlockLines) view.AppendResultText(Block(i));
    state.PauseTiming();
    fileSize = ReadBytes(dir / "data/jg-1.txt").size();
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
  state.counters["file_bytes"] = static_cast<double>(fileSize);
  state.SetItemsProcessed(state.iterations() * (lines / kBlockLines));  // saves
}

void BM_CrawlSavesWithAppends(benchmark::State& state) {
  SaveCrawl(state, false);
}
void BM_CrawlSavesWithWholeRewrites(benchmark::State& state) {
  SaveCrawl(state, true);
}

BENCHMARK(BM_CrawlSavesWithAppends)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrawlSavesWithWholeRewrites)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kw

BENCHMARK_MAIN();
