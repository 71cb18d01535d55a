#include "ui/window_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

namespace kw {

struct WindowThread::Finish::State {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

void WindowThread::Finish::operator()() const {
  {
    std::lock_guard lock(state_->mutex);
    state_->done = true;
  }
  state_->finished.notify_all();
}

namespace {

const QEvent::Type kSliceEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Appends that follow each other in the queue are joined into blocks of about this size: one
// block is one append for the sink (one insertion, one change reaction).
constexpr size_t kBlockBytes = size_t{256} << 10;

}  // namespace

WindowThread::WindowThread() = default;

WindowThread::~WindowThread() {
  // Nobody takes the queue any more: its callers stop waiting.
  std::lock_guard lock(mutex_);
  for (Entry& entry : queue_) {
    if (entry.finish) (*entry.finish)();
  }
  queue_.clear();
  queuedBytes_ = 0;
  roomLeft_.notify_all();
}

bool WindowThread::OnWindowThread() const {
  return QThread::currentThread() == thread();
}

void WindowThread::Schedule(std::unique_lock<std::mutex>& lock) {
  if (slicePosted_) return;
  slicePosted_ = true;
  lock.unlock();
  QCoreApplication::postEvent(this, new QEvent(kSliceEvent));
  lock.lock();
}

void WindowThread::Call(const Job& job) {
  auto state = std::make_shared<Finish::State>();
  Finish finish(state);
  if (OnWindowThread()) {
    // Never a queued call to ourselves: the job runs here and now.
    job(finish);
    return;
  }
  {
    std::unique_lock lock(mutex_);
    queue_.push_back(Entry{&job, finish, {}});
    Schedule(lock);
  }
  std::unique_lock lock(state->mutex);
  state->finished.wait(lock, [&] { return state->done; });
}

void WindowThread::Append(const Text& bytes, bool lasting) {
  if (bytes.empty()) return;
  if (OnWindowThread()) {
    if (sink_) sink_(bytes);
    return;
  }
  std::unique_lock lock(mutex_);
  roomLeft_.wait(lock, [&] { return queuedBytes_ < kMaxQueuedBytes || (closed_ && !lasting); });
  if (closed_ && !lasting) return;
  if (!queue_.empty() && !queue_.back().job && queue_.back().bytes.size() < kBlockBytes) {
    queue_.back().bytes += bytes;
  } else {
    queue_.push_back(Entry{nullptr, std::nullopt, bytes});
  }
  queuedBytes_ += bytes.size();
  Schedule(lock);
}

bool WindowThread::TakeSlice(bool bounded, size_t most) {
  QElapsedTimer clock;
  clock.start();
  for (size_t taken = 0;; ++taken) {
    Entry entry;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return false;
      if ((bounded && clock.elapsed() >= kSliceMs) || taken == most) return true;
      entry = std::move(queue_.front());
      queue_.pop_front();
      if (!entry.job) {
        queuedBytes_ -= entry.bytes.size();
        roomLeft_.notify_all();
      }
    }
    if (entry.job) {
      (*entry.job)(*entry.finish);
    } else if (sink_) {
      sink_(entry.bytes);
    }
  }
}

void WindowThread::TakeQueued() {
  size_t queued;
  {
    std::lock_guard lock(mutex_);
    queued = queue_.size();
  }
  // What arrives meanwhile waits for the next slice: a busy worker can't hold the user's action.
  TakeSlice(false, queued);
}

void WindowThread::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  roomLeft_.notify_all();
}

bool WindowThread::event(QEvent* event) {
  if (event->type() != kSliceEvent) return QObject::event(event);
  {
    std::lock_guard lock(mutex_);
    slicePosted_ = false;
  }
  if (TakeSlice(true)) {
    // The rest waits behind what the event loop has now, the user's input included.
    std::unique_lock lock(mutex_);
    Schedule(lock);
  }
  return true;
}

}  // namespace kw
