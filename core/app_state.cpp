#include "core/app_state.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace kw {

Text LevelBuffers::Copy(int level) const {
  if (level < 1 || level > kLevels) return {};
  std::lock_guard lock(mutex_);
  Text copy;
  copy.reserve(sizes_[level - 1]);
  for (const Text& block : blocks_[level - 1]) copy += block;
  return copy;
}

void LevelBuffers::Prepend(int level, const Text& block) {
  if (level < 1 || level > kLevels) return;
  Text entry;
  entry.reserve(block.size() + 2);
  entry += block;
  entry += kCrLf;
  std::lock_guard lock(mutex_);
  sizes_[level - 1] += entry.size();
  blocks_[level - 1].push_front(std::move(entry));
}

std::shared_ptr<void> LastingRuns::Begin() {
  ++count_;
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

bool StartWorker(App& app, std::function<void()> fn) {
  if (!app.startWorker) return false;
  try {
    return app.startWorker(std::move(fn));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kw
