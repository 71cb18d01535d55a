#include "core/saver.h"

#include <algorithm>
#include <system_error>

#include "core/file_names.h"
#include "core/text_file.h"

namespace kw {

Saver::~Saver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  FinishAbandonedWrites();
  LetReplacedFileGo();
}

bool Saver::StartThread() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { Loop(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void Saver::Ask(const Text& asked, const std::shared_ptr<BoxContent>& content,
                const std::function<void(FileSaves&)>& merge, Report report) {
  const Text path = FileName(asked);
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    lock.unlock();
    FileSaves saves;
    saves.path = path;
    merge(saves);
    saves.report = std::move(report);
    // Without the saver's thread, each asking thread keeps room of its own from one save to the
    // next.
    thread_local Text room;
    Make(saves, room);
    LetReplacedFileGo();
    return;
  }
  std::shared_ptr<FileSaves>& waiting = waiting_[path];
  if (!waiting) {
    waiting = std::make_shared<FileSaves>();
    waiting->path = path;
    waiting->asked = std::chrono::steady_clock::now();
    queue_.push_back({waiting, {}, 0, {}});
    ++outstanding_[path];
  }
  merge(*waiting);
  waiting->report = std::move(report);
  latest_[path] = content;
  wake_.notify_one();
}

void Saver::SaveWhole(const Text& path, std::shared_ptr<BoxContent> content, Report report) {
  if (!content) return;
  Ask(
      path, content,
      [&content](FileSaves& saves) {
        // Whatever waited before is in the bytes this write reads, or replaced by them.
        saves.whole = content;
        saves.appends.clear();
      },
      std::move(report));
}

void Saver::SaveAppend(const Text& path, std::string_view bytes, size_t sizeAfter,
                       std::shared_ptr<BoxContent> content, uint64_t version, Report report) {
  if (!content || bytes.empty()) return;
  Ask(
      path, content,
      [&](FileSaves& saves) {
        // A whole write of the same content, made later, holds these bytes too.
        if (saves.whole == content) return;
        if (!saves.appends.empty()) {
          Append& last = saves.appends.back();
          if (last.content == content && last.sizeAfter + bytes.size() == sizeAfter) {
            last.pieces.emplace_back(bytes);
            last.sizeAfter = sizeAfter;
            last.version = version;
            return;
          }
        }
        saves.appends.push_back({{Text(bytes)}, sizeAfter, content, version});
      },
      std::move(report));
}

void Saver::Reserve(const Text& path, size_t bytes) {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;
  queue_.push_back({nullptr, {}, bytes, FileName(path)});
  wake_.notify_one();
}

void Saver::Fit(Text& room, size_t bytes) {
  // Room for a box is made beside it; a small one costs little either way.
  constexpr size_t kFarLonger = 4, kLeast = size_t{1} << 20;
  if (room.capacity() > kLeast && room.capacity() / kFarLonger > bytes) Text().swap(room);
  // A box that grew a little since is still copied without making new room.
  if (room.capacity() < bytes) room = MakeRoom(bytes + bytes / 8);
}

void Saver::Make(FileSaves& saves, Text& room) {
  std::shared_ptr<BoxContent> written;
  uint64_t writtenVersion = 0;
  // False when abandoned for a newer whole write, which then makes the rest of these saves too.
  auto writeWhole = [&](const std::shared_ptr<BoxContent>& content) {
    // The bytes a whole write writes are a copy of the box's, made while the box waits: into
    // resident room, made first while the box goes on, so that the wait is a copy's.
    const size_t size = content->Size();
    if (room.capacity() < size) Fit(room, size);
    writtenVersion = content->CopyTo(room);
    const Written result = WriteTextFile(saves.path, room, [&] { return Superseded(saves); });
    if (result == Written::Abandoned) return false;
    written = content;
    if (saves.report) saves.report({result == Written::Yes, true, content->id()});
    return true;
  };
  if (saves.whole && !writeWhole(saves.whole)) return;
  for (const Append& append : saves.appends) {
    // Already in what a whole write of the same content read (or failed to write: then told).
    if (append.content == written && append.version <= writtenVersion) continue;
    Text joined;
    std::string_view appended = append.pieces.front();
    if (append.pieces.size() > 1) {
      size_t total = 0;
      for (const Text& piece : append.pieces) total += piece.size();
      joined.reserve(total);
      for (const Text& piece : append.pieces) joined += piece;
      appended = joined;
    }
    if (AppendTextFile(saves.path, appended, append.sizeAfter)) {
      if (saves.report) saves.report({true, false, append.content->id()});
    } else if (!writeWhole(append.content)) {
      return;
    }
  }
}

bool Saver::Superseded(const FileSaves& saves) {
  if (std::chrono::steady_clock::now() - saves.asked >= patience_) return false;
  std::lock_guard lock(mutex_);
  for (const Entry& entry : queue_) {
    if (entry.after) return false;  // something waits for this write to be made
    if (!entry.saves) continue;     // room to make
    if (entry.saves->path == saves.path && entry.saves->whole) {
      entry.saves->asked = std::min(entry.saves->asked, saves.asked);
      return true;
    }
  }
  return false;
}

void Saver::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything asked for is made
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    if (entry.saves) {
      auto waiting = waiting_.find(entry.saves->path);
      if (waiting != waiting_.end() && waiting->second == entry.saves) waiting_.erase(waiting);
    }
    busy_ = true;
    lock.unlock();
    if (entry.saves) {
      Make(*entry.saves, room_);
    } else if (!entry.after) {
      Fit(room_, entry.room);
      // The system's first copy between a stretch of memory and a file costs, on the machines
      // measured, about what making that memory resident did: 70 ms for the 53 MB of a first
      // whole write after opening, against 10 ms for every write after it, as long as the flush
      // to the disk. Reading the box's file into the room once pays that here, beside the window.
      ReadIntoRoom(entry.roomPath, room_);
      room_.clear();
    } else {
      // What runs after the saves also finds no temporary file of an abandoned write left.
      FinishAbandonedWrites();
      entry.after();
    }
    lock.lock();
    busy_ = false;
    if (entry.saves) {
      const Text& path = entry.saves->path;
      if (--outstanding_[path] == 0) {
        outstanding_.erase(path);
        latest_.erase(path);
      }
    }
    if (queue_.empty()) {
      idle_.notify_all();
      // Nothing waits: the file the last write replaced is let go now, outside any save's time.
      lock.unlock();
      LetReplacedFileGo();
      lock.lock();
    }
  }
}

void Saver::After(std::function<void()> fn) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    lock.unlock();
    fn();
    return;
  }
  queue_.push_back({nullptr, std::move(fn), 0, {}});
  wake_.notify_one();
}

void Saver::Wait() {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  After([&] {
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return finished; });
}

bool Saver::Idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && !busy_;
}

Saver::Waiting Saver::PendingSave(const Text& path) const {
  const Text name = FileName(path);
  std::lock_guard lock(mutex_);
  auto latest = latest_.find(name);
  if (latest == latest_.end()) return {};
  return {latest->second->Take().bytes, latest->second->id()};
}

ReadResult ReadAsSaved(const Saver& saver, const Text& path, uint64_t* carried) {
  const Saver::Waiting pending = saver.PendingSave(path);
  if (carried) *carried = pending.contentId;
  if (!pending.bytes) return ReadTextFile(path);
  ReadResult result;
  result.text.reserve(ReadCapacity(pending.bytes->size()));
  result.text = *pending.bytes;
  result.opened = true;
  return result;
}

}  // namespace kw
