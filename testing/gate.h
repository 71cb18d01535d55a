// A gate a thread waits at until another opens it, once. Built on a mutex and a condition
// variable: the C++ library's std::latch waits through atomic waiting, which on the Windows build
// (GCC 12's library without a futex) was seen to miss its wake-up and hang a test program.
#pragma once

#include <condition_variable>
#include <mutex>

namespace kw {

class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace kw
