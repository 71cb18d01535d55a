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

BoxContent::BoxContent(Text text) : id_(NextContentId()), buffer_(std::make_shared<Buffer>()) {
  buffer_->text = std::move(text);
}

// A snapshot counts itself held until its last copy goes; letting go releases what its holder
// read, so a change that finds no snapshot held may write where it was read.
BoxContent::Snapshot BoxContent::Take() const {
  std::lock_guard lock(mutex_);
  std::shared_ptr<Buffer> buffer = buffer_;
  buffer->held.fetch_add(1, std::memory_order_relaxed);
  std::shared_ptr<const Text> bytes(&buffer->text, [buffer](const Text*) mutable {
    buffer->held.fetch_sub(1, std::memory_order_release);
    buffer.reset();
  });
  return {std::move(bytes), version_};
}

uint64_t BoxContent::CopyTo(Text& out) const {
  std::lock_guard lock(mutex_);
  out.assign(buffer_->text);
  return version_;
}

// Called with mutex_ held: no snapshot can be taken meanwhile, and one that is let go of only
// makes the copy needless.
Text& BoxContent::Writable() {
  if (buffer_->held.load(std::memory_order_acquire) > 0) {
    auto copy = std::make_shared<Buffer>();
    copy->text = buffer_->text;
    buffer_ = std::move(copy);
  }
  return buffer_->text;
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

void BoxModel::Set(Text text) {
  // An emptied box is most often refilled at once (a duplicate removal, a refinement): the new
  // text gets the room of the old one, so that the refill is not copied again and again as it
  // grows. A long text's room is address space until it is written.
  if (text.empty()) text.reserve(content_->bytes().size());
  content_ = std::make_shared<BoxContent>(std::move(text));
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
