#include "core/box_model.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace kw {

namespace {

uint64_t NextContentId() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

GrowthRoom::~GrowthRoom() {
  Drop();
}

void GrowthRoom::Drop() {
  abandon_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
  Text().swap(room_);  // (assigning an empty text would keep the memory)
  capacity_ = 0;
  abandon_.store(false, std::memory_order_relaxed);
  done_.store(false, std::memory_order_relaxed);
}

void GrowthRoom::Make(size_t capacity) {
  if (capacity_ >= capacity) return;
  Drop();
  capacity_ = capacity;
  try {
    thread_ = std::thread([this, capacity] {
      Text room = MakeRoom(capacity, &abandon_);
      room_ = std::move(room);
      done_.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    capacity_ = 0;  // no room then: the text grows where it is
  }
}

void GrowthRoom::Free(Text old) {
  Drop();
  try {
    thread_ = std::thread([old = std::move(old)]() mutable { Text().swap(old); });
  } catch (const std::system_error&) {
    // Freed here then, as the lambda goes.
  }
}

Text GrowthRoom::Take(size_t needed) {
  if (!Ready()) return Text();
  thread_.join();
  Text room = std::move(room_);
  Drop();
  if (room.capacity() < needed) return Text();
  return room;
}

BoxContent::BoxContent(Text text) : id_(NextContentId()), buffer_(std::make_shared<Buffer>()) {
  buffer_->text = std::move(text);
  WatchRoom();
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

size_t BoxContent::Size() const {
  std::lock_guard lock(mutex_);
  return buffer_->text.size();
}

// Called with mutex_ held: no snapshot can be taken meanwhile, and one that is let go of only
// makes the copy needless.
Text& BoxContent::Writable(size_t growth) {
  Text& text = buffer_->text;
  const size_t needed = text.size() + growth;
  const bool held = buffer_->held.load(std::memory_order_acquire) > 0;
  if (!held && needed <= text.capacity()) return text;
  Text room = room_.Take(needed);
  // No room was made in time (a short text, or a long one outgrowing its room faster than room is
  // made): the text grows where it is.
  if (!held && room.capacity() < needed) return text;
  if (room.capacity() < needed) room.reserve(needed);
  room.assign(text);
  auto moved = std::make_shared<Buffer>();
  moved->text = std::move(room);
  std::swap(buffer_, moved);
  // The old bytes go once no snapshot holds them; unheld, beside this thread.
  if (!held) room_.Free(std::move(moved->text));
  return buffer_->text;
}

void BoxContent::WatchRoom() {
  const Text& text = buffer_->text;
  const size_t size = text.size();
  if (size < kRoomFrom || text.capacity() - size >= size / kRoomLeftShare) {
    room_.Cancel();
    return;
  }
  room_.Make(size + size / 4);
}

void BoxContent::Append(std::string_view text) {
  std::lock_guard lock(mutex_);
  Writable(text.size()).append(text);
  ++version_;
  WatchRoom();
}

void BoxContent::Edit(size_t at, size_t removed, std::string_view inserted) {
  std::lock_guard lock(mutex_);
  Text& bytes = Writable(inserted.size());
  at = std::min(at, bytes.size());
  removed = std::min(removed, bytes.size() - at);
  bytes.replace(at, removed, inserted);
  ++version_;
  WatchRoom();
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
