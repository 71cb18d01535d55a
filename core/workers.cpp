#include "core/workers.h"

#include <exception>
#include <system_error>
#include <thread>

#include "core/app_state.h"

namespace kw {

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
