#include "files/text_file.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "files/file_descriptor.h"
#include "files/file_layer.h"
#include "files/file_names.h"
#include "files/file_stamps.h"
#include "files/file_system.h"
#include "files/temporary_files.h"

namespace kw {

namespace {

using sys::FileStatus;

// Writes every byte. With `abandon`, the bytes go out in blocks and abandon is asked before
// each: true stops the write (abandoned is then set).
bool WriteAll(int fd, std::string_view bytes, const std::function<bool()>& abandon = {},
              bool* abandoned = nullptr) {
  // Small enough that an abandoned write stops within a millisecond or two of being told.
  constexpr size_t kBlock = size_t{1} << 20;
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    if (abandon && abandon()) {
      if (abandoned) *abandoned = true;
      return false;
    }
    const size_t size = abandon ? std::min(left, kBlock) : left;
    ssize_t n = Files().Write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;  // no progress: give up rather than spin
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Makes what was written to fd durable: its data and size reach the disk.
bool SyncFile(int fd) {
  int rc;
  do {
    rc = Files().Sync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// What whole writes leave to finish later: the flushes of abandoned writes, finishing beside the
// writing thread, and the file the last write replaced. Never destroyed: a process that ends
// meanwhile leaves at most a temporary file behind, as a kill would.
struct LeftBehind {
  std::mutex mutex;
  std::vector<std::thread> threads;
  // Left flushes not finished yet: at most one at a time, since each still costs the disk its
  // bytes.
  std::atomic<int> running{0};
  // The file the saver's last whole write replaced, still open (see KeepReplaced), or -1.
  int replaced = -1;
};

LeftBehind& Left() {
  static auto* left = new LeftBehind;
  return *left;
}

// The saver's whole writes keep the file they replaced open until the saver is idle or writes
// again: the system frees a replaced file's blocks when the last reference to it goes, which then
// is not the rename (7 ms of it for 38 MB here, 0.3 ms for 2 MB). Only one is kept, so that a
// burst of writes never holds more than one old file's room on the disk.
void KeepReplaced(int fd) {
  int before;
  {
    std::lock_guard lock(Left().mutex);
    before = std::exchange(Left().replaced, fd);
  }
  sys::ReleaseHeld(before);
}

// A whole write this long takes its flush beside the writing thread, so that the write can still
// be abandoned while the disk takes the bytes (tens of milliseconds for tens of megabytes).
constexpr size_t kFlushBesideFrom = size_t{4} << 20;

// Flushes the temporary file temp, open as fd, to the disk. With abandon, a long file's flush runs
// beside this thread, which asks abandon every millisecond meanwhile: once it answers true, the
// flush is left to finish on its own and then closes the file and removes it; abandoned is then
// set and fd released.
bool SyncTemporary(FileDescriptor& fd, const std::string& temp, size_t size,
                   const std::function<bool()>& abandon, bool& abandoned) {
  if (!abandon || size < kFlushBesideFrom || Left().running.load() > 0) return SyncFile(fd.get());
  // Any flush left before has finished: its thread goes now, so that threads don't pile up.
  FinishAbandonedWrites();
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    bool left = false;
  };
  auto state = std::make_shared<State>();
  std::thread flush;
  try {
    flush = std::thread([state, raw = fd.get(), temp] {
      const bool ok = SyncFile(raw);
      std::lock_guard lock(state->mutex);
      state->finished = true;
      state->ok = ok;
      if (state->left) {
        Files().Close(raw);
        Files().Unlink(temp.c_str());
        --Left().running;
      }
      state->done.notify_all();
    });
  } catch (const std::system_error&) {
    return SyncFile(fd.get());
  }
  std::unique_lock lock(state->mutex);
  while (!state->done.wait_for(lock, std::chrono::milliseconds(1),
                               [&state] { return state->finished; })) {
    lock.unlock();
    const bool newer = abandon();
    lock.lock();
    if (newer && !state->finished) {
      state->left = true;
      ++Left().running;
      lock.unlock();
      fd.Release();
      abandoned = true;
      std::lock_guard keep(Left().mutex);
      Left().threads.push_back(std::move(flush));
      return false;
    }
  }
  const bool ok = state->ok;
  lock.unlock();
  flush.join();
  return ok;
}

// The status of the file at target once the handle that wrote it is closed (some systems set the
// times then), when it is still the file `written`, a status taken through that handle.
void SettledStatus(const std::string& target, FileStatus& written) {
  FileStatus now;
  if (sys::StatusAt(target, now) && now.file == written.file && now.device == written.device)
    written = now;
}

// Overwrites an existing file where it stands: the way out when its folder takes no new file.
// touched is set once the file may have changed, even if the write then fails.
bool WriteInPlace(const std::string& target, std::string_view content, FileStatus& after,
                  bool& held, bool& touched) {
  FileDescriptor fd(OpenRetrying(target.c_str(), O_WRONLY | sys::kNoInherit));
  if (!fd.ok()) {
    held = HeldElsewhere(errno);
    return false;
  }
  touched = true;
  if (!WriteAll(fd.get(), content)) return false;
  int rc;
  do {
    rc = Files().Truncate(fd.get(), static_cast<off_t>(content.size()));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 || !SyncFile(fd.get()) || !sys::StatusOf(fd.get(), after)) return false;
  if (!fd.Close()) return false;
  SettledStatus(target, after);
  return true;
}

// Writes content to a new file beside target and renames it over target. `existing` is the old
// file's status when there is one: the new file takes its owner and permission bits. Leaves no
// temporary file behind on any failure or when abandoned (see WriteAll). Sets folderRefused when
// the folder takes no new file, held when another program's open of target refused the rename,
// and replaced when the new file took target's place though the write counts as failed (its
// status is then in after).
bool ReplaceWhole(const std::string& target, std::string_view content, const FileStatus* existing,
                  const std::function<bool()>& abandon, FileStatus& after, bool& folderRefused,
                  bool& abandoned, bool& held, bool& replaced) {
  folderRefused = false;
  abandoned = false;
  const size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 64 && raw < 0; ++attempt) {
    temp = TemporaryPath(folder, name);
    // A new file gets the permissions a plain creation would give (0666 less the umask).
    raw = OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | sys::kNoInherit,
                       existing ? 0600 : 0666);
    if (raw < 0 && errno != EEXIST) {
      folderRefused = errno == EACCES || errno == EPERM;
      return false;
    }
  }
  if (raw < 0) return false;
  FileDescriptor fd(raw);
  bool ok = true;
  if (existing) ok = sys::TakeOwnerAndMode(fd.get(), *existing);
  // The new file's bytes are on the disk before it takes the old one's place, and the folder's
  // new entry after: a crash at any moment leaves the old file or the new one, whole.
  ok = ok && WriteAll(fd.get(), content, abandon, &abandoned);
  ok = ok && SyncTemporary(fd, temp, content.size(), abandon, abandoned);
  // A newer write asked for while this one was flushed makes it needless: the old file stays
  // until the newer one replaces it.
  if (ok && abandon && abandon()) {
    ok = false;
    abandoned = true;
  }
  // A reference to the file about to be replaced, for the saver's writes (see KeepReplaced).
  const int old = ok && abandon && existing ? sys::HoldFile(target) : -1;
  const bool tried = ok;
  ok = ok && Files().Rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    held = tried && HeldElsewhere(errno);
    sys::ReleaseHeld(old);
    // A rename that moved the file but could not make it durable leaves the new file in place.
    FileStatus temporary, now;
    replaced = tried && fd.ok() && sys::StatusOf(fd.get(), temporary) &&
               sys::StatusAt(target, now) && now.file == temporary.file &&
               now.device == temporary.device;
    if (replaced) after = now;
    if (fd.ok() && !replaced) Files().Unlink(temp.c_str());  // else the left flush removes it
    return false;
  }
  sys::SyncFolder(folder);
  if (old >= 0) KeepReplaced(old);
  // The stamp is taken after the rename, which may itself update the change time, and again once
  // the handle is closed.
  ok = sys::StatusOf(fd.get(), after);
  if (!fd.Close() || !ok) return false;
  SettledStatus(target, after);
  return true;
}

}  // namespace

void CloseKeptFiles() {
  StampBook& book = Book();
  std::lock_guard lock(book.mutex);
  for (auto& [path, known] : book.files) book.CloseAppend(known, path);
}

void LetReplacedFileGo() {
  KeepReplaced(-1);
}

void FinishAbandonedWrites() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(Left().mutex);
    threads.swap(Left().threads);
  }
  for (std::thread& thread : threads) thread.join();
}

bool WriteTextFile(const Text& path, std::string_view content) {
  return WriteTextFile(path, content, {}) == Written::Yes;
}

Written WriteTextFile(const Text& path, std::string_view content,
                      const std::function<bool()>& abandon, const KeepOtherVersion& keepOther) {
  if (path.empty()) return Written::No;
  const std::string native = NativePath(path);
  StampBook& book = Book();
  std::lock_guard lock(book.mutex);
  auto found = book.files.find(native);
  Known* known = found == book.files.end() ? nullptr : &found->second;
  if (known) book.CloseAppend(*known, native);

  const std::string target = sys::FollowLinks(native);
  FileStatus existing;
  const bool exists = sys::StatusAt(target, existing);
  if (exists) {
    if (!existing.regular || IsReadOnly(target, existing)) return Written::No;
  } else if (errno != ENOENT) {
    return Written::No;
  }
  // A version this process has not seen is kept before anything is written over it, and counts
  // as seen from then on, so that a write tried again does not keep it twice. A file removed
  // since leaves nothing to keep; one made where none was is such a version.
  if (keepOther && known && exists && (known->absent || !SameVersion(existing, known->stamp))) {
    if (!keepOther(target)) return Written::No;
    book.Record(*known, existing, false);
  }
  FileStatus after;
  bool folderRefused = false, abandoned = false, held = false, replaced = false;
  bool written = ReplaceWhole(target, content, exists ? &existing : nullptr, abandon, after,
                              folderRefused, abandoned, held, replaced);
  if (abandoned) return Written::Abandoned;
  bool touched = replaced;
  if (!written && folderRefused && exists)
    written = WriteInPlace(target, content, after, held, touched);
  if (!written) {
    // A failed write that changed the file all the same left what this process made there: not
    // another program's version. Otherwise the file is as it was, and so is its record.
    if (touched && (replaced || sys::StatusAt(target, after)))
      book.Record(book.files[native], after, false);
    return held ? Written::Held : Written::No;
  }
  book.Record(book.files[native], after, true);
  return Written::Yes;
}

bool RemoveTextFile(const Text& path) {
  if (path.empty()) return false;
  const std::string native = NativePath(path);
  StampBook& book = Book();
  std::lock_guard lock(book.mutex);
  // Nothing stands at the path once it is removed: a file another program puts there later is
  // its version, not this process's.
  auto known = book.files.find(native);
  if (known != book.files.end()) book.CloseAppend(known->second, native);
  if (Files().Unlink(native.c_str()) != 0 && errno != ENOENT) return false;
  Known& file = book.files[native];
  file.absent = true;
  file.ours = false;
  file.generation = ++book.generations;
  const size_t slash = native.rfind('/');
  sys::SyncFolder(slash == std::string::npos ? std::string() : native.substr(0, slash + 1));
  return true;
}

namespace {

// Creates the new file at native for WriteNewFile and CopyToNewFile, writes it with fill(fd) and
// makes it durable; removes it again when that fails.
bool MakeNewFile(const std::string& native, bool privately, const std::function<bool(int)>& fill) {
  const int raw = OpenRetrying(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | sys::kNoInherit,
                               privately ? 0600 : 0666);
  if (raw < 0) return false;
  FileDescriptor fd(raw);
  if (fill(fd.get()) && SyncFile(fd.get()) && fd.Close()) {
    const size_t slash = native.rfind('/');
    sys::SyncFolder(slash == std::string::npos ? std::string() : native.substr(0, slash + 1));
    return true;
  }
  const int error = errno;
  if (fd.ok()) fd.Close();
  Files().Unlink(native.c_str());
  errno = error == EEXIST ? EIO : error;  // the name was free: only the write failed
  return false;
}

}  // namespace

bool WriteNewFile(const std::string& native, std::string_view content, bool privately) {
  return MakeNewFile(native, privately, [content](int fd) { return WriteAll(fd, content); });
}

bool CopyToNewFile(const std::string& source, const std::string& native, bool privately) {
  FileDescriptor from(OpenRetrying(source.c_str(), O_RDONLY | sys::kNoInherit | sys::kNoBlock));
  FileStatus st;
  if (!from.ok() || !sys::StatusOf(from.get(), st) || !st.regular) {
    if (errno == EEXIST) errno = EIO;
    return false;
  }
  return MakeNewFile(native, privately, [&from](int fd) {
    // In blocks: the version kept may be far longer than any box.
    constexpr size_t kBlock = size_t{1} << 20;
    std::string block(kBlock, '\0');
    for (;;) {
      const long long n = ReadUpTo(from.get(), block.data(), block.size());
      if (n < 0) return false;
      if (n == 0) return true;
      if (!WriteAll(fd, std::string_view(block.data(), static_cast<size_t>(n)))) return false;
      if (static_cast<size_t>(n) < block.size()) return true;
    }
  });
}

bool AppendTextFile(const Text& path, std::string_view appended, size_t sizeAfter) {
  if (path.empty()) return false;
  const std::string native = NativePath(path);
  StampBook& book = Book();
  std::lock_guard lock(book.mutex);
  auto known = book.files.find(native);
  // Only a file that holds what this process wrote last is extended: a file read holds what the
  // box showed only up to its first NUL, and the whole write checks for another program's version.
  if (known == book.files.end() || !known->second.ours) return false;
  Known& file = known->second;

  // The file must still be the one we wrote last, unchanged: checked on the descriptor when it is
  // opened now, and by path while it is kept open (the path may have been replaced or removed).
  // Whatever fails here leaves the record as it was: the whole write that follows compares with it.
  FileStatus st;
  if (file.appendFd < 0) {
    int fd = OpenRetrying(native.c_str(), O_WRONLY | O_APPEND | sys::kNoInherit);
    if (fd < 0) return false;
    file.appendFd = fd;
    if (!sys::StatusOf(fd, st)) {
      book.CloseAppend(file, native);
      return false;
    }
  } else if (!sys::StatusAt(native, st)) {
    book.CloseAppend(file, native);
    return false;
  }
  if (!st.regular || !Matches(st, file.stamp) || !st.ownerWrites) {
    book.CloseAppend(file, native);
    return false;
  }
  const size_t size = static_cast<size_t>(st.size);
  if (sizeAfter < appended.size() || size != sizeAfter - appended.size()) return false;
  if (appended.empty()) return true;

  if (!WriteAll(file.appendFd, appended) || !SyncFile(file.appendFd) ||
      !sys::StatusOf(file.appendFd, st)) {
    // Take back a partial append; the caller's whole rewrite follows. The file holds what this
    // process wrote, whatever its times say now.
    while (Files().Truncate(file.appendFd, static_cast<off_t>(size)) != 0 && errno == EINTR) {
    }
    if (sys::StatusOf(file.appendFd, st)) book.Record(file, st, true);
    book.CloseAppend(file, native);
    return false;
  }
  book.Record(file, st, true);
  return true;
}

}  // namespace kw
