// Workers: how the crawl and the tools start the threads their runs go on, and which runs must
// reach their end even when the window closes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace kw {

// Counts the runs under way whose output must reach the files even when the window closes (a tool
// writing its list back): the tool's end waits for them. A crawl is not one of them.
class LastingRuns {
 public:
  // Marks a run as under way until the returned mark and every copy of it are gone.
  std::shared_ptr<void> Begin();
  bool Active() const { return count_.load() > 0; }

  // Marks the calling thread as one that works for a lasting run, for the guard's lifetime: its
  // appends still reach the box after the window has closed.
  class OnThisThread {
   public:
    OnThisThread();
    ~OnThisThread();
    OnThisThread(const OnThisThread&) = delete;
    OnThisThread& operator=(const OnThisThread&) = delete;

   private:
    bool before_;
  };
  static bool CallerIsLasting();

 private:
  std::atomic<int> count_{0};
};

// Starts fn on a new thread of its own and lets it go; returns false when no thread could be
// started. Tests put a starter here that can wait for the workers it started.
using WorkerStarter = std::function<bool(std::function<void()> fn)>;
bool StartDetached(std::function<void()> fn);

}  // namespace kw
