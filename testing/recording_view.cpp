/*
 * Each override takes the recursive mutex, appends a Call and updates the state tests read back.
 * The box setters and user edits change a BoxModel whose reaction reaches RaiseSeed or
 * RaiseResult. Because the mutex is recursive, a bound reaction can call back into the view from
 * inside a setter without deadlocking. Every Record and box change notifies changed_, which
 * WaitUntil and WaitForMessages wait on.
 */
#include "testing/recording_view.h"

namespace kw {

RecordingView::RecordingView() {
  seed_.SetReaction([this](const BoxChange& change) { RaiseSeed(change); });
  result_.SetReaction([this](const BoxChange& change) { RaiseResult(change); });
}

void RecordingView::BindSeedChanged(ChangeReaction reaction) {
  std::lock_guard lock(mutex_);
  seedReaction_ = std::move(reaction);
}

void RecordingView::BindResultChanged(ChangeReaction reaction) {
  std::lock_guard lock(mutex_);
  resultReaction_ = std::move(reaction);
}

void RecordingView::Record(Call call) {
  // Takes no lock of its own, since every caller already holds mutex_. Notifying here wakes
  // waiters after every recorded call.
  calls_.push_back(std::move(call));
  changed_.notify_all();
}

void RecordingView::RaiseSeed(const BoxChange& change) {
  ++seedChanges_;
  // Counted even with no reaction bound, so a change before BindSeedChanged still shows in
  // seedChanges.
  if (seedReaction_) seedReaction_(change);
}

void RecordingView::RaiseResult(const BoxChange& change) {
  ++resultChanges_;
  if (resultReaction_) resultReaction_(change);
}

Text RecordingView::SeedText() {
  std::lock_guard lock(mutex_);
  Record({"SeedText"});
  return seed_.Bytes();
}

void RecordingView::SetSeedText(Text text) {
  std::lock_guard lock(mutex_);
  // Recorded before the box changes, so in Calls this call precedes anything its reaction records,
  // such as a save's status.
  Record({"SetSeedText", text});
  seed_.Set(std::move(text));
  changed_.notify_all();
}

Text RecordingView::ResultText() {
  std::lock_guard lock(mutex_);
  Record({"ResultText"});
  return result_.Bytes();
}

void RecordingView::SetResultText(Text text) {
  std::lock_guard lock(mutex_);
  Record({"SetResultText", text});
  result_.Set(std::move(text));
  changed_.notify_all();
}

void RecordingView::AppendResultText(const Text& text) {
  std::lock_guard lock(mutex_);
  Record({"AppendResultText", text});
  result_.Append(text);
  changed_.notify_all();
}

void RecordingView::SetStatus(const Text& text) {
  std::lock_guard lock(mutex_);
  status_ = text;
  statuses_.push_back(text);
  Record({"SetStatus", text});
}

void RecordingView::AppendStatus(const Text& text) {
  std::lock_guard lock(mutex_);
  status_ += text;
  // Extends status_ only; Statuses keeps SetStatus texts alone.
  Record({"AppendStatus", text});
}

void RecordingView::SetDepthText(const Text& text) {
  std::lock_guard lock(mutex_);
  depth_ = text;
  Record({"SetDepthText", text});
}

void RecordingView::SetDelayText(const Text& text) {
  std::lock_guard lock(mutex_);
  delay_ = text;
  Record({"SetDelayText", text});
}

void RecordingView::SetCategoryCaption(int n, const Text& text) {
  std::lock_guard lock(mutex_);
  // An n outside 1 to 20 sets no caption but is still recorded.
  if (n >= 1 && n <= 20) captions_[n - 1] = text;
  Record({"SetCategoryCaption", text, {}, n});
}

Answer RecordingView::ShowMessage(const Text& text, const Text& title, Buttons buttons) {
  std::lock_guard lock(mutex_);
  messages_.push_back({text, title, buttons});
  Record({"ShowMessage", text, title, static_cast<int>(buttons)});
  // The reply is whatever SetAnswer last set, Ok until then.
  return answer_;
}

void RecordingView::UserEditsSeed(const Text& text) {
  std::lock_guard lock(mutex_);
  // One edit over the whole text, from 0 to its current length. It is not recorded as a Call, so
  // only the change count and the reaction's effects show it.
  seed_.Edit(0, seed_.Bytes().size(), text);
  changed_.notify_all();
}

void RecordingView::UserEditsResult(const Text& text) {
  std::lock_guard lock(mutex_);
  result_.Edit(0, result_.Bytes().size(), text);
  changed_.notify_all();
}

Text RecordingView::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}
Text RecordingView::DepthField() const {
  std::lock_guard lock(mutex_);
  return depth_;
}
Text RecordingView::DelayField() const {
  std::lock_guard lock(mutex_);
  return delay_;
}
Text RecordingView::Caption(int n) const {
  std::lock_guard lock(mutex_);
  // An out-of-range n gives an empty Text.
  return n >= 1 && n <= 20 ? captions_[n - 1] : Text();
}
int RecordingView::seedChanges() const {
  std::lock_guard lock(mutex_);
  return seedChanges_;
}
int RecordingView::resultChanges() const {
  std::lock_guard lock(mutex_);
  return resultChanges_;
}
std::vector<RecordingView::Call> RecordingView::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::vector<Text> RecordingView::Statuses() const {
  std::lock_guard lock(mutex_);
  return statuses_;
}
std::vector<RecordingView::Message> RecordingView::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}
void RecordingView::SetAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
}

bool RecordingView::WaitForMessages(size_t count, std::chrono::milliseconds timeout) const {
  // The predicate reads messages_ under the lock WaitUntil holds and is rechecked after each
  // notification until the time-out.
  return WaitUntil([count](const RecordingView& v) { return v.messages_.size() >= count; },
                   timeout);
}

}  // namespace kw
