// The one way every view operation reaches the window's thread.
//
// Called on the window's thread, a job runs at once, directly. Called on any other thread, the
// job is posted to the window's thread and the caller waits until the job has finished: the job
// then has taken its whole effect, change reactions included, before the caller goes on. Posted
// jobs run in every event loop of the window's thread, also in the modal loops of message boxes
// and of the settings window, so a worker's call always completes while the window is open.
//
// A job finishes by calling its Finish. Most jobs call it before they return; a job may also keep
// it and call it later on the window's thread (a message box shown to a worker calls it when the
// box is closed), and only its caller waits meanwhile.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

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

  // Serves calls on the thread that creates it (the window's thread).
  WindowThread();
  ~WindowThread() override;

  // Runs job on the window's thread and returns when it has finished. A job that never runs
  // (the window's thread is gone) counts as finished.
  void Call(const Job& job);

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
};

}  // namespace kw
