// A MainView without a window, for tests: it holds the boxes' texts, records every call and runs
// the bound change reactions exactly once per change, before the call returns. Calls from several
// threads are carried out one at a time, whole, as the window's thread would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/box_model.h"
#include "core/main_view.h"

namespace kw {

class RecordingView : public MainView {
 public:
  RecordingView();

  struct Call {
    Call(std::string o, Text t = {}, Text ti = {}, int k = 0)
        : op(std::move(o)), text(std::move(t)), title(std::move(ti)), n(k) {}
    std::string op;  // the operation's name, e.g. "SetStatus"
    Text text;       // its text argument (the message text for ShowMessage)
    Text title;      // ShowMessage's title
    int n = 0;       // SetCategoryCaption's n; ShowMessage's buttons as int
  };
  struct Message {
    Text text, title;
    Buttons buttons;
  };

  void BindSeedChanged(ChangeReaction reaction);
  void BindResultChanged(ChangeReaction reaction);

  Text SeedText() override;
  void SetSeedText(Text text) override;
  Text ResultText() override;
  void SetResultText(Text text) override;
  void AppendResultText(const Text& text) override;
  void SetStatus(const Text& text) override;
  void AppendStatus(const Text& text) override;
  void SetDepthText(const Text& text) override;
  void SetDelayText(const Text& text) override;
  void SetCategoryCaption(int n, const Text& text) override;
  Answer ShowMessage(const Text& text, const Text& title, Buttons buttons) override;

  // A user's edit of a box: replaces its text and raises its reaction once.
  void UserEditsSeed(const Text& text);
  void UserEditsResult(const Text& text);

  // What the window shows now.
  Text Status() const;
  Text DepthField() const;
  Text DelayField() const;
  Text Caption(int n) const;  // n from 1 to 20
  int seedChanges() const;
  int resultChanges() const;
  std::vector<Call> Calls() const;
  std::vector<Text> Statuses() const;  // every text SetStatus set, in order
  std::vector<Message> Messages() const;
  void SetAnswer(Answer answer);

  // Waits until at least count messages were shown; false on time-out.
  bool WaitForMessages(size_t count, std::chrono::milliseconds timeout) const;
  // Waits until pred(view) holds, checking after every call; false on time-out.
  template <typename Pred>
  bool WaitUntil(Pred pred, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return pred(*this); });
  }

 private:
  void Record(Call call);
  void RaiseSeed(const BoxChange& change);
  void RaiseResult(const BoxChange& change);

  mutable std::recursive_mutex mutex_;
  mutable std::condition_variable_any changed_;
  ChangeReaction seedReaction_, resultReaction_;
  BoxModel seed_, result_;  // the boxes' bytes; their reactions run RaiseSeed and RaiseResult
  Text status_, depth_, delay_;
  std::vector<Text> captions_ = std::vector<Text>(20);
  std::vector<Call> calls_;
  std::vector<Text> statuses_;
  std::vector<Message> messages_;
  int seedChanges_ = 0, resultChanges_ = 0;
  Answer answer_ = Answer::Ok;
};

// Binds the boxes' change reactions to the category saves, as the window's event table does.
void BindBoxReactions(App& app, RecordingView& view);

}  // namespace kw
