#include "core/box_model.h"

#include <algorithm>
#include <atomic>

namespace kw {

namespace {

uint64_t NextContentId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

BoxContent::BoxContent(Text text)
    : id_(NextContentId()), bytes_(std::make_shared<Text>(std::move(text))) {}

BoxContent::Snapshot BoxContent::Take() const {
  std::lock_guard lock(mutex_);
  return {bytes_, version_};
}

// Called with mutex_ held: no snapshot can be taken meanwhile, and one that is let go of only
// makes the copy needless.
Text& BoxContent::Writable() {
  if (bytes_.use_count() > 1) {
    bytes_ = std::make_shared<Text>(*bytes_);
  } else {
    // The last holder of a snapshot has let go: what it read happened before.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *bytes_;
}

void BoxContent::Append(std::string_view text) {
  std::lock_guard lock(mutex_);
  Writable().append(text);
  ++version_;
}

void BoxContent::Edit(size_t at, size_t removed, std::string_view inserted) {
  std::lock_guard lock(mutex_);
  Text& bytes = Writable();
  at = std::min(at, bytes.size());
  removed = std::min(removed, bytes.size() - at);
  bytes.replace(at, removed, inserted);
  ++version_;
}

BoxModel::BoxModel() : content_(std::make_shared<BoxContent>(Text())) {}

void BoxModel::Raise(const BoxChange& change) {
  if (reaction_) reaction_(change);
}

void BoxModel::Set(const Text& text) {
  content_ = std::make_shared<BoxContent>(text);
  if (display_) display_->ShowReplaced(content_->bytes());
  Raise(BoxChange{BoxChange::Kind::Replaced, {}, content_->bytes().size(), content_, 0});
}

void BoxModel::Append(std::string_view text) {
  if (text.empty()) return;
  const size_t before = content_->bytes().size();
  content_->Append(text);
  if (display_) display_->ShowAppended(content_->bytes(), before);
  const Text& bytes = content_->bytes();
  Raise(BoxChange{BoxChange::Kind::Appended, std::string_view(bytes).substr(before), bytes.size(),
                  content_, content_->version()});
}

void BoxModel::Edit(size_t at, size_t removed, std::string_view inserted) {
  content_->Edit(at, removed, inserted);
  Raise(BoxChange{
      BoxChange::Kind::Replaced, {}, content_->bytes().size(), content_, content_->version()});
}

}  // namespace kw
