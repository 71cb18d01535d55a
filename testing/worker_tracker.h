// A worker starter for tests and benchmarks: starts each worker on a thread it keeps, so a test
// can wait for a whole crawl chain (whose every level starts the next) and join all of its
// threads.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "core/app_state.h"

namespace kw {

class WorkerTracker {
 public:
  WorkerTracker() = default;
  WorkerTracker(const WorkerTracker&) = delete;
  WorkerTracker& operator=(const WorkerTracker&) = delete;
  ~WorkerTracker() { JoinAll(); }

  // For App::startWorker. The tracker must outlive every worker it started.
  WorkerStarter Starter() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      if (refuse_ || started_ >= limit_) return false;
      ++running_;
      threads_.emplace_back([this, fn = std::move(fn)] {
        fn();
        std::lock_guard done(mutex_);
        --running_;
      });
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

  // Calls serve until every worker started so far (and those they started) has ended, then joins
  // them; false on time-out. A window's thread serves its events there: workers may wait for it.
  bool WaitAll(std::chrono::milliseconds timeout, const std::function<void()>& serve) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running() > 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      serve();
    }
    JoinAll();
    return true;
  }

  int started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  // Workers started and not yet ended.
  int running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  // From now on no worker can be started, as when the system has no thread left.
  void Refuse() {
    std::lock_guard lock(mutex_);
    refuse_ = true;
  }
  // Only the first `count` workers can be started; every later one is refused.
  void RefuseAfter(int count) {
    std::lock_guard lock(mutex_);
    limit_ = count;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::thread> threads_;
  int started_ = 0;
  int running_ = 0;
  bool refuse_ = false;
  int limit_ = std::numeric_limits<int>::max();
};

}  // namespace kw
