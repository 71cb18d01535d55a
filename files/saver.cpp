#include "files/saver.h"

#include <algorithm>
#include <ctime>
#include <system_error>
#include <utility>

#include "files/file_names.h"
#include "files/file_system.h"
#include "files/kept_aside.h"
#include "files/text_file.h"
#include "text/room.h"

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

namespace {

// Without the saver's thread, each asking thread keeps room of its own from one save to the next.
Text& AskingThreadsRoom() {
  thread_local Text room;
  return room;
}

}  // namespace

void Saver::Ask(const Text& asked, const std::shared_ptr<FileContent>& content,
                const std::function<void(FileSaves&)>& merge, Report report) {
  const Text path = FileName(asked);
  std::unique_lock lock(mutex_);
  // A failed write of the file waiting to be tried again goes into this save: what came after it
  // is in its content's bytes, or replaces them.
  auto takeRetry = [this](FileSaves& saves) {
    auto retry = retries_.find(saves.path);
    if (retry == retries_.end()) return;
    saves.whole = std::move(retry->second.content);
    retries_.erase(retry);
  };
  if (!thread_.joinable()) {
    FileSaves saves;
    saves.path = path;
    takeRetry(saves);
    merge(saves);
    saves.report = std::move(report);
    MakeHere(saves, lock);
    return;
  }
  std::shared_ptr<FileSaves>& waiting = waiting_[path];
  if (!waiting || waiting->sealed) {
    waiting = std::make_shared<FileSaves>();
    waiting->path = path;
    waiting->asked = std::chrono::steady_clock::now();
    if (!retries_.empty()) takeRetry(*waiting);
    queue_.push_back({waiting, {}, 0, {}});
    ++outstanding_[path];
  }
  merge(*waiting);
  waiting->report = std::move(report);
  waiting->retry = false;
  latest_[path] = content;
  wake_.notify_one();
}

void Saver::SaveWhole(const Text& path, std::shared_ptr<FileContent> content, Report report) {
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
                       std::shared_ptr<FileContent> content, uint64_t version, Report report) {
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

void Saver::Seal(const FileSaves* until) {
  for (const Entry& entry : queue_) {
    if (!entry.saves) continue;
    if (entry.saves.get() == until) return;
    if (!entry.saves->sealed && entry.saves->whole)
      entry.saves->sealedWhole = entry.saves->whole->Take();
    entry.saves->sealed = true;
  }
}

void Saver::KeepAhead(const Text& path) {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;  // saves are made as they are asked for
  keptAhead_.insert(FileName(path));
  auto waiting = waiting_.find(FileName(path));
  if (waiting == waiting_.end()) {
    Seal(nullptr);
    return;
  }
  waiting->second->ahead = true;
  Seal(waiting->second.get());
}

void Saver::Fence() {
  std::lock_guard lock(mutex_);
  Seal(nullptr);
}

void Saver::Remove(const Text& path) {
  const Text name = FileName(path);
  std::unique_lock lock(mutex_);
  retries_.erase(name);
  if (!thread_.joinable()) {
    lock.unlock();
    RemoveTextFile(name);
    return;
  }
  Seal(nullptr);
  queue_.push_back({nullptr, [name] { RemoveTextFile(name); }, 0, {}});
  wake_.notify_one();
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

std::shared_ptr<FileContent> Saver::Make(FileSaves& saves, Text& room) {
  std::shared_ptr<FileContent> written, failed;
  uint64_t writtenVersion = 0;
  // Another program's version found before a write: copied beside the file, named by the time
  // that version was saved.
  Text otherKept;
  const KeepOtherVersion keepOther = [&](const std::string& target) {
    sys::FileStatus found;
    const std::time_t saved =
        sys::StatusAt(target, found) ? static_cast<std::time_t>(found.modified / 1000000000) : 0;
    const auto copy = PlaceAside(target, "其他程序改过", saved,
                                 [&target](const std::string& path, bool privately) {
                                   return CopyToNewFile(target, path, privately);
                                 });
    if (!copy) return false;
    otherKept = *copy;
    std::lock_guard lock(mutex_);
    othersKept_.push_back({saves.path, *copy});
    return true;
  };
  // False when abandoned for a newer whole write, which then makes the rest of these saves too.
  auto writeWhole = [&](const std::shared_ptr<FileContent>& content) {
    // The bytes a whole write writes are a copy of the box's, made while the box waits: into
    // resident room, made first while the box goes on, so that the wait is a copy's.
    const FileContent::Snapshot& sealed = saves.sealedWhole;
    const bool fromSeal = sealed.bytes && content == saves.whole;
    const size_t size = fromSeal ? sealed.bytes->size() : content->Size();
    if (room.capacity() < size) Fit(room, size);
    if (fromSeal) {
      room.assign(*sealed.bytes);
      writtenVersion = sealed.version;
    } else {
      writtenVersion = content->CopyTo(room);
    }
    otherKept.clear();
    const Written result = WriteTextFile(
        saves.path, room, [&] { return Superseded(saves); }, keepOther);
    if (result == Written::Abandoned) {
      // The version kept is told with the write that replaces it.
      if (!otherKept.empty()) CarryOtherKept(saves, otherKept);
      return false;
    }
    written = content;
    const bool ok = result == Written::Yes;
    failed = ok ? nullptr : content;
    if (otherKept.empty()) otherKept = std::exchange(saves.otherKept, Text());
    if (saves.report && (ok || !saves.retry || !otherKept.empty()))
      saves.report({ok, true, content->id(), saves.retry, result == Written::Held, otherKept});
    return true;
  };
  if (saves.whole && !writeWhole(saves.whole)) return nullptr;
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
      failed = nullptr;
      if (saves.report) saves.report({true, false, append.content->id()});
    } else if (!writeWhole(append.content)) {
      return nullptr;
    }
  }
  return failed;
}

void Saver::Settle(const FileSaves& saves, std::shared_ptr<FileContent> failed) {
  // A newer save of the file waiting already writes the latest bytes, or fails and waits again.
  if (!failed || waiting_.count(saves.path) != 0) {
    retries_.erase(saves.path);
    return;
  }
  latest_[saves.path] = failed;
  retries_[saves.path] = {std::move(failed), saves.report,
                          std::chrono::steady_clock::now() + retry_};
}

void Saver::QueueRetries(bool all) {
  const auto now = std::chrono::steady_clock::now();
  for (auto retry = retries_.begin(); retry != retries_.end();) {
    if (!all && retry->second.due > now) {
      ++retry;
      continue;
    }
    auto saves = std::make_shared<FileSaves>(RetrySaves(retry->first, std::move(retry->second)));
    saves->asked = now;
    waiting_[saves->path] = saves;
    queue_.push_back({saves, {}, 0, {}});
    ++outstanding_[saves->path];
    retry = retries_.erase(retry);
  }
}

void Saver::RetryHere() {
  std::unique_lock lock(mutex_);
  std::map<Text, Retry> due;
  due.swap(retries_);
  for (auto& [path, retry] : due) {
    FileSaves saves = RetrySaves(path, std::move(retry));
    MakeHere(saves, lock);
  }
}

Saver::FileSaves Saver::RetrySaves(const Text& path, Retry&& retry) {
  FileSaves saves;
  saves.path = path;
  saves.whole = std::move(retry.content);
  saves.report = std::move(retry.report);
  saves.retry = true;
  return saves;
}

void Saver::MakeHere(FileSaves& saves, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::shared_ptr<FileContent> failed = Make(saves, AskingThreadsRoom());
  LetReplacedFileGo();
  lock.lock();
  Settle(saves, std::move(failed));
  const Text& path = saves.path;
  if (retries_.count(path) == 0 && outstanding_.count(path) == 0) latest_.erase(path);
}

void Saver::RetryNow() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    lock.unlock();
    RetryHere();
    return;
  }
  QueueRetries(true);
  wake_.notify_one();
}

void Saver::RetryOnlyWhenAsked() {
  std::lock_guard lock(mutex_);
  retryOnTime_ = false;
}

std::vector<Saver::Unsaved> Saver::TakeFailed() {
  std::lock_guard lock(mutex_);
  std::vector<Unsaved> failed;
  for (const auto& [path, retry] : retries_) {
    failed.push_back({path, retry.content->Take().bytes});
    if (outstanding_.count(path) == 0) latest_.erase(path);
  }
  retries_.clear();
  return failed;
}

std::vector<Saver::Unsaved> Saver::Failed() const {
  std::lock_guard lock(mutex_);
  std::vector<Unsaved> failed;
  for (const auto& [path, retry] : retries_) failed.push_back({path, retry.content->Take().bytes});
  return failed;
}

bool Saver::Superseded(const FileSaves& saves) {
  if (saves.ahead) return false;
  if (std::chrono::steady_clock::now() - saves.asked >= patience_) return false;
  std::lock_guard lock(mutex_);
  if (keptAhead_.count(saves.path) != 0) return false;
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

void Saver::CarryOtherKept(const FileSaves& saves, const Text& copy) {
  std::lock_guard lock(mutex_);
  auto newer = waiting_.find(saves.path);
  if (newer != waiting_.end() && newer->second) newer->second->otherKept = copy;
}

std::vector<Saver::OtherKept> Saver::TakeOthersKept() {
  std::lock_guard lock(mutex_);
  return std::exchange(othersKept_, {});
}

void Saver::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Saves asked for come first; a failed write waits for its time.
    while (queue_.empty() && !stopping_) {
      if (retries_.empty() || !retryOnTime_) {
        wake_.wait(lock);
        continue;
      }
      auto due = retries_.begin()->second.due;
      for (const auto& [path, retry] : retries_) due = std::min(due, retry.due);
      if (std::chrono::steady_clock::now() >= due) {
        QueueRetries(false);
      } else {
        wake_.wait_until(lock, due);
      }
    }
    if (queue_.empty()) return;  // stopping, and everything asked for is made
    Entry entry = std::move(queue_.front());
    queue_.pop_front();
    if (entry.saves) {
      auto waiting = waiting_.find(entry.saves->path);
      if (waiting != waiting_.end() && waiting->second == entry.saves) waiting_.erase(waiting);
    }
    busy_ = true;
    lock.unlock();
    std::shared_ptr<FileContent> failed;
    if (entry.saves) {
      failed = Make(*entry.saves, room_);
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
      Settle(*entry.saves, std::move(failed));
      const Text& path = entry.saves->path;
      if (--outstanding_[path] == 0) {
        outstanding_.erase(path);
        // A failed write still waiting to be tried again keeps its bytes known (PendingSave).
        if (retries_.count(path) == 0) latest_.erase(path);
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
  return {latest->second->Take().bytes, latest->second->id(), retries_.count(name) != 0};
}

ReadResult ReadAsSaved(const Saver& saver, const Text& path, uint64_t* carried) {
  const Saver::Waiting pending = saver.PendingSave(path);
  if (carried) *carried = pending.contentId;
  if (!pending.bytes) return ReadTextFile(path);
  ReadResult result;
  result.text.reserve(ReadCapacity(pending.bytes->size()));
  result.text = *pending.bytes;
  result.opened = true;
  if (pending.failed) {
    const ReadResult disk = LookAtFile(path);
    result.held = disk.held;
    result.readOnly = disk.readOnly;
  }
  return result;
}

}  // namespace kw
