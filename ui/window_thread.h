// The one way every view operation reaches the window's thread.
//
// Called on the window's thread, an operation runs at once, directly. Called on any other thread,
// it joins one ordered queue that the window's thread works through:
//   - a job (Call, Run) waits in the queue and its caller waits until it has finished: it then has
//     taken its whole effect, change reactions included, before the caller goes on;
//   - appended bytes (Append) are queued and the caller goes on at once. The window's thread hands
//     queued appends to the append sink in order; appends that follow each other in the queue
//     reach the sink joined, as one append.
// Because the queue keeps the order of arrival, a worker's job runs only after every append that
// worker queued before it: its read sees them all. Operations of different threads interleave
// whole. The window's thread takes queued work in slices of a few milliseconds and lets its event
// loop run between them, so the windows keep answering the user however much is queued. The queue
// is served in every event loop of the window's thread, also in the modal loops of message boxes
// and of the settings window, so a worker's call always completes while the window is open.
//
// A job finishes by calling its Finish. Most jobs call it before they return; a job may also keep
// it and call it later on the window's thread (a message box shown to a worker calls it when the
// box is closed), and only its caller waits meanwhile.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "text/text.h"

namespace kw {

class WindowThread : public QObject {
 public:
  // Finishes the job's call; later calls do nothing. May be copied and called on any thread.
  class Finish {
   public:
    void operator()() const;

   private:
    friend class WindowThread;
    struct State;
    explicit Finish(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };
  using Job = std::function<void(const Finish&)>;
  // Takes appended bytes on the window's thread.
  using AppendSink = std::function<void(const Text& bytes)>;

  // How long one slice of queued work may take at most before the event loop runs again (a slice
  // always takes at least one entry).
  static constexpr int kSliceMs = 10;
  // Appended bytes a worker may have waiting before its next append waits for the window: bounds
  // the memory a fast worker can fill.
  static constexpr size_t kMaxQueuedBytes = size_t{8} << 20;

  // Serves calls on the thread that creates it (the window's thread).
  WindowThread();
  ~WindowThread() override;

  // Where queued appends go; set once, on the window's thread, before any append.
  void SetAppendSink(AppendSink sink) { sink_ = std::move(sink); }

  // Runs job on the window's thread and returns when it has finished. A job that never runs
  // (the window's thread is gone) counts as finished.
  void Call(const Job& job);

  // Hands bytes to the append sink: at once on the window's thread; from a worker, queued behind
  // everything queued before, and the worker goes on (it waits only while the queue is full).
  // After Close, a worker's bytes are dropped unless `lasting` (a run that must reach its end).
  void Append(const Text& bytes, bool lasting = false);

  // On the window's thread: takes everything queued now, in one go, whatever it costs: before an
  // action of the user, which must see every append that returned before it, and at the end.
  void TakeQueued();

  // On the window's thread, when the window has closed: appends that are not `lasting` are no
  // longer queued (what was queued before is still taken), so a crawl can't keep the tool alive.
  void Close();

  // Runs fn on the window's thread and returns its result (a default value if it never ran).
  template <typename Fn>
  auto Run(Fn&& fn) -> std::invoke_result_t<Fn&> {
    using Result = std::invoke_result_t<Fn&>;
    if constexpr (std::is_void_v<Result>) {
      Call([&fn](const Finish& finish) {
        fn();
        finish();
      });
    } else {
      std::optional<Result> result;
      Call([&fn, &result](const Finish& finish) {
        result.emplace(fn());
        finish();
      });
      return result ? std::move(*result) : Result{};
    }
  }

  bool OnWindowThread() const;

 protected:
  bool event(QEvent* event) override;

 private:
  // One queued operation: a waiting caller's job, or appended bytes (job == nullptr).
  struct Entry {
    const Job* job = nullptr;  // lives on the caller's stack while the caller waits
    std::optional<Finish> finish;
    Text bytes;
  };
  // Queues an entry (the lock held) and makes sure a slice is scheduled.
  void Schedule(std::unique_lock<std::mutex>& lock);
  // Takes queued work until the queue is empty, the slice's time is up (bounded) or `most`
  // entries were taken; returns whether work is left.
  bool TakeSlice(bool bounded, size_t most = static_cast<size_t>(-1));

  AppendSink sink_;
  std::mutex mutex_;
  std::condition_variable roomLeft_;
  std::deque<Entry> queue_;
  size_t queuedBytes_ = 0;
  bool slicePosted_ = false;
  bool closed_ = false;
};

}  // namespace kw
