// The crawl: the start button's action and the chain of level workers it sets going. Level 1
// crawls the seed box's lines, level L the keywords level L - 1 found (its level buffer), each
// level on a thread of its own, the next level started as the last act of the one before.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "core/app_state.h"
#include "crawl/engine_setting.h"
#include "crawl/level_buffers.h"

namespace kw {

// What one crawl carries from level to level: the engine it asks (chosen when it started), the
// watch over its result saves, how many of its requests failed, its record, and for a crawl that
// goes on where an interrupted one stopped, the place its first level starts from.
struct CrawlRun {
  CrawlRun(ResultSaves& records, Saver& saver, Engine e)
      : engine(std::move(e)), saves(records, saver) {}
  const Engine engine;
  RunSaves saves;
  std::atomic<int> failedRequests{0};
  std::shared_ptr<ChainRecord> record;
  std::optional<CrawlPlace> resume;
};

// The start button's action, on the window's thread. Chooses the engine (app.engineFile's first
// line, else app.engineHost); when that names none, or SSL_CERT_FILE names a file that can't
// serve, the status says why and nothing else changes.
// Otherwise empties the result box and starts level 1 when the depth is above zero; never waits
// for a level. When the current category's interrupted crawl was offered for continuing, it goes
// on instead: the result box is kept and the recorded level goes on at its recorded line. buffers
// hold what the levels found; they are never emptied and live as long as the crawls that use them.
void StartCrawl(App& app, LevelBuffers& buffers);

// Starts RunLevel(app, buffers, level, run) on a new worker through StartWorker; false when no
// worker could be started: the chain ends there.
bool StartLevel(App& app, LevelBuffers& buffers, int level, std::shared_ptr<CrawlRun> run);

// Crawls one level (1 to 15) on the calling thread, then starts the next level or ends the crawl.
// run's saves watch the crawl's result saves from its start: however the crawl ends, its last
// status says which result files did not get all its keywords, and how many requests failed.
void RunLevel(App& app, LevelBuffers& buffers, int level, std::shared_ptr<CrawlRun> run);

}  // namespace kw
