// A box's bytes: the seed box and the result box hold their text here, not in a widget. Every
// change is an exact edit of the bytes (a whole set, an append at the end, a user's edit at a byte
// offset); each raises the box's change reaction once, which saves the box. The widget that shows
// the box only displays what the model tells it and reports the user's edits as exact changes.
//
// The model lives on the window's thread: every change and every read of Bytes() happens there.
// The saver reads a box's bytes from its own thread through BoxContent::Take(), which hands out
// the bytes as they are at that moment; a change made while the saver holds them works on a copy.
//
// A long text never grows into fresh memory on the window's thread: memory touched for the first
// time costs about 3 us a page, so copying 40 MB into fresh room would hold the window for a tenth
// of a second. A long file is read with room to grow (ReadCapacity), and once a long text has
// little room left, larger room is made and touched on a thread of its own (GrowthRoom); the
// change that outgrows the text's room then copies it into memory that is already resident.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/main_view.h"
#include "files/file_content.h"
#include "text/room.h"
#include "text/text.h"

namespace kw {

// Room for a text to grow into, made on a thread of its own.
class GrowthRoom {
 public:
  GrowthRoom() = default;
  GrowthRoom(const GrowthRoom&) = delete;
  GrowthRoom& operator=(const GrowthRoom&) = delete;
  // Abandons room still being made; its thread ends within one step of the making.
  ~GrowthRoom();

  // Starts making room of at least `capacity` bytes, unless such room is made or being made.
  void Make(size_t capacity);
  // The room made, once it is ready and holds `needed` bytes; else an empty text (and room that
  // is too small is let go).
  Text Take(size_t needed);
  bool Ready() const { return done_.load(std::memory_order_acquire); }
  // Lets go of bytes the text moved out of on the making thread, while no room is made (freeing
  // forty megabytes takes a few milliseconds).
  void Free(Text old);
  // Lets go of room made or being made (the text found room of its own).
  void Cancel() {
    if (capacity_ != 0) Drop();
  }

 private:
  void Drop();

  std::thread thread_;
  size_t capacity_ = 0;  // of the room made or being made; 0: none
  std::atomic<bool> abandon_{false}, done_{false};
  Text room_;  // the making thread's until done_
};

// The bytes of a box from one whole set to the next. Appends and edits change it in place; a set
// starts a new one, so that whatever still saves the old text (a category just left) saves that.
class BoxContent final : public FileContent {
 public:
  explicit BoxContent(Text text);
  BoxContent(const BoxContent&) = delete;
  BoxContent& operator=(const BoxContent&) = delete;

  // The bytes as they are now; any thread.
  Snapshot Take() const override;
  // The same copied into out (which keeps its capacity from one copy to the next); returns their
  // version. A change waits for the copy, not for what is done with it afterwards: the saver writes
  // a long box from such a copy, so a keystroke meanwhile never copies the box.
  uint64_t CopyTo(Text& out) const override;
  // How many bytes the content holds now; any thread.
  size_t Size() const override;
  // Tells this content apart from every other one the process makes.
  uint64_t id() const override { return id_; }
  // Whether room for the text to grow into has been made beside the window's thread (tests wait
  // for it).
  bool RoomReady() const { return room_.Ready(); }

  // A long text is given larger room once its room left is less than this share of its size...
  static constexpr size_t kRoomLeftShare = 16;
  // ... room for a quarter more; a text shorter than this grows as a string does.
  static constexpr size_t kRoomFrom = size_t{1} << 20;

  // Window's thread only.
  const Text& bytes() const { return buffer_->text; }
  uint64_t version() const { return version_; }
  void Append(std::string_view text);
  void Edit(size_t at, size_t removed, std::string_view inserted);

 private:
  // The bytes for a change that adds at most `growth` bytes: copied first while a snapshot of
  // them is held, and moved into the room made beside the window's thread when they outgrow their
  // own.
  Text& Writable(size_t growth);
  // Starts making larger room when a long text has little left.
  void WatchRoom();

  const uint64_t id_;
  // The bytes and how many snapshots of them are held: a change copies them first while any is.
  struct Buffer {
    Text text;
    std::atomic<int> held{0};
  };

  mutable std::mutex mutex_;  // guards buffer_ and version_ against Take()
  std::shared_ptr<Buffer> buffer_;
  uint64_t version_ = 0;
  GrowthRoom room_;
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
