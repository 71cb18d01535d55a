#include "ui/window_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <condition_variable>
#include <mutex>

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

const QEvent::Type kJobEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries a waiting caller's job to the window's thread. An event that is thrown away unrun
// (its receiver or the application is going away) finishes the call, so no caller waits forever.
class JobEvent : public QEvent {
 public:
  JobEvent(const WindowThread::Job& job, WindowThread::Finish finish)
      : QEvent(kJobEvent), job_(&job), finish_(std::move(finish)) {}
  ~JobEvent() override {
    if (!ran_) finish_();
  }
  void Run() {
    ran_ = true;
    (*job_)(finish_);
  }

 private:
  const WindowThread::Job* job_;  // lives on the caller's stack while the caller waits
  WindowThread::Finish finish_;
  bool ran_ = false;
};

}  // namespace

WindowThread::WindowThread() = default;
WindowThread::~WindowThread() = default;

bool WindowThread::OnWindowThread() const {
  return QThread::currentThread() == thread();
}

void WindowThread::Call(const Job& job) {
  auto state = std::make_shared<Finish::State>();
  Finish finish(state);
  if (OnWindowThread()) {
    // Never a queued call to ourselves: the job runs here and now.
    job(finish);
    return;
  }
  QCoreApplication::postEvent(this, new JobEvent(job, finish));
  std::unique_lock lock(state->mutex);
  state->finished.wait(lock, [&] { return state->done; });
}

bool WindowThread::event(QEvent* event) {
  if (event->type() == kJobEvent) {
    static_cast<JobEvent*>(event)->Run();
    return true;
  }
  return QObject::event(event);
}

}  // namespace kw
