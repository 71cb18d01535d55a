// A box's bytes: the seed box and the result box hold their text here, not in a widget. Every
// change is an exact edit of the bytes (a whole set, an append at the end, a user's edit at a byte
// offset); each raises the box's change reaction once, which saves the box. The widget that shows
// the box only displays what the model tells it and reports the user's edits as exact changes.
//
// The model lives on the window's thread: every change and every read of Bytes() happens there.
// The saver reads a box's bytes from its own thread through BoxContent::Take(), which hands out
// the bytes as they are at that moment; a change made while the saver holds them works on a copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/main_view.h"
#include "core/text.h"

namespace kw {

// The bytes of a box from one whole set to the next. Appends and edits change it in place; a set
// starts a new one, so that whatever still saves the old text (a category just left) saves that.
class BoxContent {
 public:
  struct Snapshot {
    std::shared_ptr<const Text> bytes;  // never changes while held
    uint64_t version = 0;               // the number of changes made to this content so far
  };

  explicit BoxContent(Text text);
  BoxContent(const BoxContent&) = delete;
  BoxContent& operator=(const BoxContent&) = delete;

  // The bytes as they are now; any thread.
  Snapshot Take() const;
  // The same copied into out (which keeps its capacity from one copy to the next); returns their
  // version. A change waits for the copy, not for what is done with it afterwards: the saver writes
  // a long box from such a copy, so a keystroke meanwhile never copies the box.
  uint64_t CopyTo(Text& out) const;
  // Tells this content apart from every other one the process makes.
  uint64_t id() const { return id_; }

  // Window's thread only.
  const Text& bytes() const { return buffer_->text; }
  uint64_t version() const { return version_; }
  void Append(std::string_view text);
  void Edit(size_t at, size_t removed, std::string_view inserted);

 private:
  // The bytes for a change: copied first while a snapshot of them is held.
  Text& Writable();

  const uint64_t id_;
  // The bytes and how many snapshots of them are held: a change copies them first while any is.
  struct Buffer {
    Text text;
    std::atomic<int> held{0};
  };

  mutable std::mutex mutex_;  // guards buffer_ and version_ against Take()
  std::shared_ptr<Buffer> buffer_;
  uint64_t version_ = 0;
};

// What shows a box: the window's edit box. Called on the window's thread, after the bytes changed
// and before the change reaction runs.
class BoxDisplay {
 public:
  virtual ~BoxDisplay() = default;
  // The whole text is now `bytes`.
  virtual void ShowReplaced(const Text& bytes) = 0;
  // Bytes were added at the end: the text, `before` bytes long until now, is now `bytes`.
  virtual void ShowAppended(const Text& bytes, size_t before) = 0;
};

class BoxModel {
 public:
  BoxModel();

  // Where the box shows (nullptr: nowhere, as at the end of the process); the display is not
  // told anything until the next change.
  void SetDisplay(BoxDisplay* display) { display_ = display; }
  // Bound to the box's text-changed event (the save).
  void SetReaction(ChangeReaction reaction) { reaction_ = std::move(reaction); }

  const Text& Bytes() const { return content_->bytes(); }
  // The bytes, shared: they never change while held, so another thread may read them.
  std::shared_ptr<const Text> Share() const { return content_->Take().bytes; }
  const std::shared_ptr<BoxContent>& content() const { return content_; }

  // Replaces the whole text (a new content) and raises the reaction once, also for equal text.
  void Set(Text text);
  // Adds text at the end and raises the reaction once as an append; an empty text changes
  // nothing and raises nothing.
  void Append(std::string_view text);
  // The user replaced `removed` bytes at byte offset `at` with `inserted`; the display shows it
  // already. Offsets beyond the end are clamped. Raises the reaction once as a replacement.
  void Edit(size_t at, size_t removed, std::string_view inserted);

 private:
  void Raise(const BoxChange& change);

  std::shared_ptr<BoxContent> content_;
  BoxDisplay* display_ = nullptr;
  ChangeReaction reaction_;
};

}  // namespace kw
