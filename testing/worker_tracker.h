// A worker starter for tests: starts each worker on a thread it keeps, so a test can wait for a
// whole crawl chain (whose every level starts the next) and join all of its threads.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/app_state.h"

namespace kw {

class WorkerTracker {
 public:
  ~WorkerTracker() { JoinAll(); }

  // For App::startWorker. The tracker must outlive every worker it started.
  WorkerStarter Starter() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      if (refuse_) return false;
      threads_.emplace_back(std::move(fn));
      ++started_;
      return true;
    };
  }

  // Joins every worker, also those started meanwhile by the workers being joined.
  void JoinAll() {
    for (;;) {
      std::thread next;
      {
        std::lock_guard lock(mutex_);
        if (threads_.empty()) return;
        next = std::move(threads_.front());
        threads_.pop_front();
      }
      next.join();
    }
  }

  int started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  // From now on no worker can be started, as when the system has no thread left.
  void Refuse() {
    std::lock_guard lock(mutex_);
    refuse_ = true;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::thread> threads_;
  int started_ = 0;
  bool refuse_ = false;
};

}  // namespace kw
