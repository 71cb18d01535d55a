/*
 * Counts lasting runs through a shared mark whose deleter decrements the count, flags the threads
 * that work for them with a scoped thread-local, and starts detached threads.
 */
#include "core/workers.h"

#include <system_error>
#include <thread>

namespace kw {

std::shared_ptr<void> LastingRuns::Begin() {
  ++count_;
  // The deleter frees nothing, so this object must outlive every copy of the mark.
  return std::shared_ptr<void>(static_cast<void*>(this),
                               [](void* runs) { --static_cast<LastingRuns*>(runs)->count_; });
}

namespace {
thread_local bool lastingThread = false;
}  // namespace

LastingRuns::OnThisThread::OnThisThread() : before_(lastingThread) {
  lastingThread = true;
}

LastingRuns::OnThisThread::~OnThisThread() {
  lastingThread = before_;
}

bool LastingRuns::CallerIsLasting() {
  return lastingThread;
}

bool StartDetached(std::function<void()> fn) {
  try {
    std::thread(std::move(fn)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace kw
