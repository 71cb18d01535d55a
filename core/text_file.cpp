#include "core/text_file.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/file_layer.h"
#include "core/file_names.h"
#include "core/file_system.h"
#include "core/temporary_files.h"

namespace kw {

namespace {

// What a file looked like right after this process last wrote it. A file that still looks so
// holds exactly the bytes written then: any other writer changes the inode (replacing the file),
// the size, or the modification and change times.
using sys::FileStatus;

struct Stamp {
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
};

Stamp StampOf(const FileStatus& st) {
  return {st.device, st.file, st.size, st.modified, st.changed};
}

bool Matches(const FileStatus& st, const Stamp& s) {
  return st.device == s.device && st.file == s.file && st.size == s.size &&
         st.modified == s.modified && st.changed == s.changed;
}

// The stamps this process left, by the path the caller named, each with the descriptor that
// appends to that file: kept open between appends so that a save after an append costs a stat and
// a write, not a path lookup to open and close the file every time. Every write and append holds
// the mutex from the check to the new record, so two threads can't interleave on one file's record.
struct Known {
  Stamp stamp;
  int appendFd = -1;
};

struct StampBook {
  std::mutex mutex;
  std::map<std::string, Known> files;

  void Forget(std::map<std::string, Known>::iterator it) {
    if (it->second.appendFd >= 0) Files().Close(it->second.appendFd);
    files.erase(it);
  }
  void Forget(const std::string& path) {
    auto it = files.find(path);
    if (it != files.end()) Forget(it);
  }
};

StampBook& Book() {
  static StampBook book;
  return book;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) Files().Close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Gives the descriptor up: whoever took it closes it.
  void Release() { fd_ = -1; }
  // Closes now; false when the system reports that the data may not have been stored.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return Files().Close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

int OpenRetrying(const char* path, int flags, int mode = 0) {
  int fd;
  do {
    fd = Files().Open(path, flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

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

// Makes the pages of a long buffer resident in one call before it is first written: touched page
// by page, 40 MB of fresh memory costs the window's thread about a third more. Best effort.
void Populate(char* data, size_t size) {
  constexpr size_t kFrom = size_t{1} << 20;
  if (size >= kFrom) sys::Prefault(data, size);
}

// Reads into data until `size` bytes are in or the file ends: how many, or -1 on a failed read.
long long ReadUpTo(int fd, char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const long long n = sys::Read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long long>(done);
}

// Reads straight into out, sized by the file's size as stat gave it; a file that grows meanwhile
// is read to its end all the same.
bool ReadAll(int fd, uint64_t sizeHint, std::string& out) {
  size_t size = 0;
  const size_t expected =
      std::max<size_t>(sizeHint > 0 ? static_cast<size_t>(sizeHint) + 1 : 0, 65536);
  out.reserve(ReadCapacity(expected));
  Populate(out.data(), expected);
  out.resize(expected);
  for (;;) {
    const long long n = ReadUpTo(fd, out.data() + size, out.size() - size);
    if (n < 0) return false;
    size += static_cast<size_t>(n);
    if (size < out.size()) break;  // the file's end
    out.resize(out.size() * 2);
  }
  out.resize(size);
  return true;
}

// Where a file's text ends (see FileBytesToText). Most files hold neither a NUL nor a 0x1A: two
// quick searches say so; only otherwise are the characters stepped through.
size_t TextEnd(std::string_view bytes) {
  const size_t n = bytes.size();
  if (std::memchr(bytes.data(), '\0', n) == nullptr &&
      std::memchr(bytes.data(), '\x1A', n) == nullptr) {
    return n;
  }
  size_t i = 0;
  while (i < n) {
    const char c = bytes[i];
    if (c == '\0' || c == '\x1A') break;
    if (IsLeadByte(c)) {
      if (i + 1 < n && bytes[i + 1] == '\0') break;  // a lead byte before a NUL ends the text too
      i += i + 1 < n ? 2 : 1;
    } else {
      ++i;
    }
  }
  return i;
}

bool IsReadOnly(const std::string& path, const FileStatus& st) {
  return !sys::MayWrite(path, st);
}

// The same rule for reading: the owner's read bit decides, also as root.
bool IsUnreadable(const FileStatus& st) {
  return !st.regular || !st.ownerReads;
}

// Whether an open for writing failed because another program holds the file open without sharing
// writing with others (Windows' sharing violation), rather than because writing is denied.
bool HeldElsewhere(int openError) {
  return openError == EBUSY || openError == ETXTBSY;
}

// Overwrites an existing file where it stands: the way out when its folder takes no new file.
bool WriteInPlace(const std::string& target, std::string_view content, FileStatus& after) {
  FileDescriptor fd(OpenRetrying(target.c_str(), O_WRONLY | sys::kNoInherit));
  if (!fd.ok()) return false;
  if (!WriteAll(fd.get(), content)) return false;
  int rc;
  do {
    rc = Files().Truncate(fd.get(), static_cast<off_t>(content.size()));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 || !SyncFile(fd.get()) || !sys::StatusOf(fd.get(), after)) return false;
  return fd.Close();
}

// Writes content to a new file beside target and renames it over target. `existing` is the old
// file's status when there is one: the new file takes its owner and permission bits. Leaves no
// temporary file behind on any failure or when abandoned (see WriteAll). Sets folderRefused when
// the folder takes no new file.
bool ReplaceWhole(const std::string& target, std::string_view content, const FileStatus* existing,
                  const std::function<bool()>& abandon, FileStatus& after, bool& folderRefused,
                  bool& abandoned) {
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
  ok = ok && Files().Rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    sys::ReleaseHeld(old);
    if (fd.ok()) Files().Unlink(temp.c_str());  // else the flush left to finish removes it
    return false;
  }
  sys::SyncFolder(folder);
  if (old >= 0) KeepReplaced(old);
  // The stamp is taken after the rename, which may itself update the change time.
  ok = sys::StatusOf(fd.get(), after);
  return fd.Close() && ok;
}

}  // namespace

void CloseKeptFiles() {
  StampBook& book = Book();
  std::lock_guard lock(book.mutex);
  for (auto& [path, known] : book.files) {
    if (known.appendFd >= 0) Files().Close(known.appendFd);
    known.appendFd = -1;
  }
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

std::string NativePath(const Text& path) {
  return sys::NativePath(FileName(path));
}

Text FileBytesToText(std::string_view bytes) {
  return Text(bytes.substr(0, TextEnd(bytes)));
}

size_t ReadCapacity(size_t size) {
  constexpr size_t kRoomFrom = size_t{1} << 20;
  return size < kRoomFrom ? size : size + size / 8;
}

namespace {

// Opens the file at native for reading as ReadTextFile takes it, setting in result what it finds
// (all but the text); -1 when there is nothing to read.
int OpenToRead(const std::string& native, ReadResult& result, FileStatus& st) {
  // Opened for reading and writing, as a file the tool may rewrite; never created here. A FIFO
  // or device must not block the window, hence no waiting on open. A file that can't be opened so
  // but can be read (another program holds it, or writing is denied) is read all the same: the box
  // must show all it holds, or the first save that gets through would write the box over it.
  const int noWait = sys::kNoInherit | sys::kNoBlock;
  int raw = OpenRetrying(native.c_str(), O_RDWR | noWait);
  const int writeError = raw < 0 ? errno : 0;
  if (raw < 0) {
    if (writeError == ENOENT || writeError == ENOTDIR) {
      result.missing = true;
      return -1;
    }
    raw = OpenRetrying(native.c_str(), O_RDONLY | noWait);
    if (raw < 0) {
      result.missing = errno == ENOENT;
      result.unreadable = !result.missing;
      return -1;
    }
  }
  if (!sys::StatusOf(raw, st) || IsUnreadable(st)) {
    Files().Close(raw);
    result.unreadable = true;
    return -1;
  }
  if (writeError != 0) {
    result.held = HeldElsewhere(writeError);
    result.readOnly = !result.held;
  } else {
    result.readOnly = IsReadOnly(native, st);
  }
  result.opened = true;
  return raw;
}

}  // namespace

ReadResult ReadTextFile(const Text& path) {
  ReadResult result;
  if (path.empty()) return result;
  FileStatus st;
  FileDescriptor fd(OpenToRead(NativePath(path), result, st));
  if (!fd.ok()) return result;
  std::string bytes;
  // A read error after a good open gives the empty text, but the file still counts as opened,
  // so that a load does not overwrite it.
  if (ReadAll(fd.get(), st.size, bytes)) {
    bytes.resize(TextEnd(bytes));
    result.text = std::move(bytes);
  } else {
    result.unreadable = true;
  }
  return result;
}

ReadResult LookAtFile(const Text& path) {
  ReadResult result;
  if (path.empty()) return result;
  FileStatus st;
  FileDescriptor fd(OpenToRead(NativePath(path), result, st));
  return result;
}

void ReadIntoRoom(const Text& path, Text& room) {
  room.clear();
  if (path.empty()) return;
  FileDescriptor fd(
      OpenRetrying(NativePath(path).c_str(), O_RDONLY | sys::kNoInherit | sys::kNoBlock));
  FileStatus st;
  if (!fd.ok() || !sys::StatusOf(fd.get(), st) || IsUnreadable(st)) return;
  room.resize(std::min<size_t>(room.capacity(), st.size));
  room.resize(static_cast<size_t>(std::max(0LL, ReadUpTo(fd.get(), room.data(), room.size()))));
}

bool WriteTextFile(const Text& path, std::string_view content) {
  return WriteTextFile(path, content, {}) == Written::Yes;
}

Written WriteTextFile(const Text& path, std::string_view content,
                      const std::function<bool()>& abandon) {
  if (path.empty()) return Written::No;
  const std::string native = NativePath(path);
  StampBook& book = Book();
  std::lock_guard lock(book.mutex);
  // Whatever happens now, the file is no longer known to hold what an earlier write left.
  book.Forget(native);

  const std::string target = sys::FollowLinks(native);
  FileStatus existing;
  const bool exists = sys::StatusAt(target, existing);
  if (exists) {
    if (!existing.regular || IsReadOnly(target, existing)) return Written::No;
  } else if (errno != ENOENT) {
    return Written::No;
  }
  FileStatus after;
  bool folderRefused = false;
  bool abandoned = false;
  bool written = ReplaceWhole(target, content, exists ? &existing : nullptr, abandon, after,
                              folderRefused, abandoned);
  if (abandoned) return Written::Abandoned;
  if (!written && folderRefused && exists) written = WriteInPlace(target, content, after);
  if (!written) return Written::No;
  book.files[native].stamp = StampOf(after);
  return Written::Yes;
}

bool RemoveTextFile(const Text& path) {
  if (path.empty()) return false;
  const std::string native = NativePath(path);
  StampBook& book = Book();
  std::lock_guard lock(book.mutex);
  book.Forget(native);
  if (Files().Unlink(native.c_str()) != 0) return errno == ENOENT;
  const size_t slash = native.rfind('/');
  sys::SyncFolder(slash == std::string::npos ? std::string() : native.substr(0, slash + 1));
  return true;
}

bool WriteNewFile(const std::string& native, std::string_view content) {
  const int raw = OpenRetrying(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | sys::kNoInherit, 0666);
  if (raw < 0) return false;
  FileDescriptor fd(raw);
  if (WriteAll(fd.get(), content) && SyncFile(fd.get()) && fd.Close()) {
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

bool AppendTextFile(const Text& path, std::string_view appended, size_t sizeAfter) {
  if (path.empty()) return false;
  const std::string native = NativePath(path);
  StampBook& book = Book();
  std::lock_guard lock(book.mutex);
  auto known = book.files.find(native);
  if (known == book.files.end()) return false;
  Known& file = known->second;

  // The file must still be the one we wrote last, unchanged: checked on the descriptor when it is
  // opened now, and by path while it is kept open (the path may have been replaced or removed).
  FileStatus st;
  if (file.appendFd < 0) {
    int fd = OpenRetrying(native.c_str(), O_WRONLY | O_APPEND | sys::kNoInherit);
    if (fd < 0) return false;
    file.appendFd = fd;
    if (!sys::StatusOf(fd, st)) {
      book.Forget(known);
      return false;
    }
  } else if (!sys::StatusAt(native, st)) {
    book.Forget(known);
    return false;
  }
  if (!st.regular || !Matches(st, file.stamp) || !st.ownerWrites) {
    book.Forget(known);
    return false;
  }
  const size_t size = static_cast<size_t>(st.size);
  if (sizeAfter < appended.size() || size != sizeAfter - appended.size()) return false;
  if (appended.empty()) return true;

  if (!WriteAll(file.appendFd, appended) || !SyncFile(file.appendFd) ||
      !sys::StatusOf(file.appendFd, st)) {
    // Take back a partial append; the caller's whole rewrite follows.
    while (Files().Truncate(file.appendFd, static_cast<off_t>(size)) != 0 && errno == EINTR) {
    }
    book.Forget(known);
    return false;
  }
  file.stamp = StampOf(st);
  return true;
}

}  // namespace kw
