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
#include "core/workers.h"
#include "files/save_records.h"
#include "files/saver.h"
#include "text/text.h"

namespace kw {

struct CategoryRead;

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
  // The room the saver is to make for the longest box once the boxes show their text (BoxesShown);
  // no path when none waits. Window's thread only.
  Text roomPath;
  size_t roomBytes = 0;
  // The category whose files are being read beside the window's thread (window's thread only);
  // null when none is. Until they are shown, the category opened before stays the current one.
  std::shared_ptr<CategoryRead> reading;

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
  // Runs fn on the window's thread and returns once it has run (the window sets this; from the
  // window's thread it runs at once). A category opened while it is set has its files read on a
  // worker; unset, they are read on the thread that opens it.
  std::function<void(const std::function<void()>& fn)> onWindowThread;
  // Whether the window is still putting a text into its boxes (the window sets this). A category
  // opened meanwhile has the saver make its room for the longest box only once the window tells
  // that they show everything (BoxesShown), so that the room and the window's own copy of a long
  // text are not made at the same moment; unset, the room is made at once.
  std::function<bool()> boxesShowing;
  LastingRuns lastingRuns;
  // The records of the crawls under way, and the offer to continue an interrupted one.
  CrawlRecords crawlRecords;
};

// Starts fn on a worker through app.startWorker: the one way the crawl and the tools start their
// workers. When no worker can be started (the starter says so or throws) fn is dropped unrun and
// the result is false; the caller's run then simply does not happen.
bool StartWorker(App& app, std::function<void()> fn);

}  // namespace kw
