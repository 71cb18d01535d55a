// The one process-wide record of the tool and the context every procedure works in.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/crawl_records.h"
#include "core/list_rewrites.h"
#include "core/main_view.h"
#include "core/save_records.h"
#include "core/saver.h"
#include "core/text.h"
#include "core/workers.h"

namespace kw {

// A text that the window's thread replaces while workers read it: a reader always gets a whole
// old or a whole new value.
class SharedText {
 public:
  Text Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(Text value) {
    std::lock_guard lock(mutex_);
    value_.swap(value);
  }

 private:
  mutable std::mutex mutex_;
  Text value_;
};

struct AppState {
  Text seedPath;
  Text resultPath;
  Text currentDir;
  Text settingsPath;
  SharedText depthText;
  SharedText delayText;

  // A category load is under way (window's thread only), and what it found of each file: it
  // creates a missing file empty and writes no other; a file it found but could not read is not
  // written by any save until the next load, as the box does not show what the file holds.
  bool loading = false;
  bool seedMissing = false;
  bool resultMissing = false;
  bool seedUnread = false;
  bool resultUnread = false;
  // The content whose waiting saves the load took the result box's text from; 0 when it read the
  // file.
  uint64_t resultCarried = 0;

  ResultSaves resultSaves;
  // The tool runs writing the result list back, whose saves wait for the run's last line.
  ListRewrites listRewrites;
};

// The context of every procedure: the state, the window (through MainView), the engine the
// crawl asks and how workers are started. It lives until the process ends.
struct App {
  // saveRetry: how long after a failed save its file is written again.
  explicit App(MainView& v, std::chrono::milliseconds saveRetry = Saver::kRetry)
      : view(v), saver(Saver::kPatience, saveRetry) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  AppState state;
  MainView& view;
  // Saves the boxes' files; on the window's thread until the tool starts its thread.
  Saver saver;
  // The search engine: the first line of the engine file when it names one (the tool sets
  // data\engine.txt; empty: no file), else engineHost (host, host:port, either after http:// or
  // https://), the build's constant.
  Text engineHost;
  Text engineFile;
  WorkerStarter startWorker = StartDetached;
  LastingRuns lastingRuns;
  // The records of the crawls under way, and the offer to continue an interrupted one.
  CrawlRecords crawlRecords;
};

}  // namespace kw
