#include "ui/box_loader.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>

// The loader interface of the widget's editor component, declared as the component declares it:
// the Qt port installs no header for it. It must be that very class (its name, in no namespace as
// in the component, and the order of its functions), not a look-alike local to this file: a call
// through another class is undefined, and the compiler may conclude that nothing implements a
// class it sees whole.
class ILoader {
 public:
  virtual int Release() = 0;
  // 0 when the bytes went in; another status when they did not (no memory).
  virtual int AddData(const char* data, std::ptrdiff_t length) = 0;
  // The document the bytes made, with the one reference the loader held.
  virtual void* ConvertToDocument() = 0;
};

namespace kw {

struct BoxLoader::State {
  explicit State(void* made) : loader(static_cast<ILoader*>(made)) {}

  ILoader* const loader;
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex:
  std::deque<QByteArray> given;  // pieces the thread has not picked up yet
  bool holding = false;          // the thread holds pieces that are not in the document yet
  bool flush = false;            // add what is held without waiting for more
  bool done = false;             // Take: end once everything is in
  bool abandoned = false;
  bool failed = false;
  bool ended = false;
};

BoxLoader::BoxLoader(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<BoxLoader> BoxLoader::Start(void* loader) {
  std::unique_ptr<BoxLoader> started(new BoxLoader(std::make_unique<State>(loader)));
  try {
    started->thread_ = std::thread(Fill, std::ref(*started->state_));
  } catch (const std::system_error&) {
    started->state_->loader->Release();
    started->taken_ = true;
    return nullptr;
  }
  return started;
}

BoxLoader::~BoxLoader() {
  if (!taken_) Abandon();
  if (thread_.joinable()) thread_.join();
}

void BoxLoader::Fill(State& state) {
  QByteArray batch;
  std::unique_lock lock(state.mutex);
  for (;;) {
    state.changed.wait(lock, [&] {
      return state.abandoned || !state.given.empty() || (state.flush && !batch.isEmpty()) ||
             (state.done && batch.isEmpty());
    });
    if (state.abandoned) break;
    while (!state.given.empty()) {
      if (batch.isEmpty())
        batch.reserve(static_cast<qsizetype>(kLeastBatch) + state.given.front().size());
      batch += state.given.front();
      state.given.pop_front();
    }
    if (batch.isEmpty()) break;  // done, and everything is in
    state.holding = true;
    if (!state.flush) continue;
    state.flush = state.done;  // asked again after each addition
    lock.unlock();
    if (!state.failed &&
        state.loader->AddData(batch.constData(), static_cast<std::ptrdiff_t>(batch.size())) != 0) {
      state.failed = true;
    }
    batch = QByteArray();
    lock.lock();
    state.holding = false;
    state.changed.notify_all();
  }
  if (state.abandoned) {
    lock.unlock();
    state.loader->Release();
    lock.lock();
  }
  state.ended = true;
  state.changed.notify_all();
}

void BoxLoader::Add(QByteArray utf8) {
  if (utf8.isEmpty()) return;
  std::lock_guard lock(state_->mutex);
  state_->given.push_back(std::move(utf8));
  state_->changed.notify_all();
}

bool BoxLoader::Caught() {
  std::lock_guard lock(state_->mutex);
  state_->flush = true;
  state_->changed.notify_all();
  return state_->given.empty() && !state_->holding;
}

void* BoxLoader::Take() {
  {
    std::lock_guard lock(state_->mutex);
    state_->flush = true;
    state_->done = true;
    state_->changed.notify_all();
  }
  thread_.join();
  taken_ = true;
  if (state_->failed) {
    state_->loader->Release();
    return nullptr;
  }
  return state_->loader->ConvertToDocument();
}

void BoxLoader::Abandon() {
  std::lock_guard lock(state_->mutex);
  state_->abandoned = true;
  state_->changed.notify_all();
}

bool BoxLoader::Ended() const {
  std::lock_guard lock(state_->mutex);
  return state_->ended;
}

}  // namespace kw
