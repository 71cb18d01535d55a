/*
 * Each changing call becomes a Step under the mutex, with its paths shortened by ShownName. Record
 * also spends one pending failure for its op, so a failing call is logged yet returns -1 with EIO
 * before reaching the system. Open records nothing, but it enforces Hold and RefuseNewFiles and
 * maps each new descriptor to its path for NameOf; Close drops that mapping.
 */
#include "testing/recording_file_layer.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

namespace kw {

namespace {

// The last component of a path, without the slashes a folder's path may end with; a whole
// write's temporary file (".NAME.XXXXXXXX.tmp") as "TMP".
std::string ShownName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A dot at the front and ".tmp" at the end mark a temporary: "d/.list.ab12cd34.tmp" shows as
  // "TMP", while "d/list.txt/" loses its slash and shows as "list.txt".
  if (name.size() > 1 && name.front() == '.' && name.ends_with(".tmp")) return "TMP";
  return std::string(name);
}

// The name of the folder a path's file is in.
std::string FolderName(std::string_view path) {
  const size_t slash = path.rfind('/');
  // No slash means the working folder, shown as "."; otherwise the folder's own name is used, so
  // "data/sub/x.txt" gives "sub".
  return slash == std::string_view::npos ? std::string(".") : ShownName(path.substr(0, slash));
}

}  // namespace

bool RecordingFileLayer::Record(Step step) {
  std::lock_guard lock(mutex_);
  auto failing = failing_.find(step.op);
  // Fail("sync", 2) fails the next two syncs; at zero the entry stays but no longer fails.
  const bool fail = failing != failing_.end() && failing->second > 0;
  if (fail) --failing->second;
  steps_.push_back(std::move(step));
  return fail;
}

std::string RecordingFileLayer::NameOf(int fd) const {
  std::lock_guard lock(mutex_);
  auto it = open_.find(fd);
  return it == open_.end() ? "fd " + std::to_string(fd) : ShownName(it->second);
}

int RecordingFileLayer::Open(const char* path, int flags, mode_t mode) {
  {
    std::lock_guard lock(mutex_);
    const auto held = held_.find(ShownName(path));
    // Any access mode other than read-only on a name held with true is refused; a HoldRename entry
    // (false) lets every open through.
    if (held != held_.end() && held->second &&
        (flags & (O_RDONLY | O_WRONLY | O_RDWR)) != O_RDONLY) {
      errno = EBUSY;
      return -1;
    }
    const auto refusing = refusing_.find(FolderName(path));
    // Refusal checks only O_CREAT, so even opening an existing file with O_CREAT in that folder
    // fails.
    if ((flags & O_CREAT) && refusing != refusing_.end() && refusing->second) {
      errno = EACCES;
      return -1;
    }
  }
  const int fd = SystemFileLayer::Open(path, flags, mode);
  if (fd >= 0) {
    std::lock_guard lock(mutex_);
    open_[fd] = path;
  }
  return fd;
}

ssize_t RecordingFileLayer::Write(int fd, const void* data, size_t size) {
  if (Record({"write", NameOf(fd), {}, std::string(static_cast<const char*>(data), size)})) {
    errno = EIO;
    return -1;
  }
  RunDuring("write");
  return SystemFileLayer::Write(fd, data, size);
}

int RecordingFileLayer::Truncate(int fd, off_t size) {
  if (Record({"truncate", NameOf(fd), {}, {}})) {
    errno = EIO;
    return -1;
  }
  return SystemFileLayer::Truncate(fd, size);
}

int RecordingFileLayer::Sync(int fd) {
  if (Record({"sync", NameOf(fd), {}, {}})) {
    errno = EIO;
    return -1;
  }
  RunDuring("sync");
  return SystemFileLayer::Sync(fd);
}

int RecordingFileLayer::Rename(const char* from, const char* to) {
  if (Record({"rename", ShownName(from), ShownName(to), {}})) {
    errno = EIO;
    return -1;
  }
  {
    std::lock_guard lock(mutex_);
    // Checked after recording, so a rename refused with EBUSY still shows in Lines; entries from
    // Hold and HoldRename both block it.
    if (held_.count(ShownName(to)) != 0) {
      errno = EBUSY;
      return -1;
    }
  }
  return SystemFileLayer::Rename(from, to);
}

int RecordingFileLayer::Unlink(const char* path) {
  if (Record({"unlink", ShownName(path), {}, {}})) {
    errno = EIO;
    return -1;
  }
  return SystemFileLayer::Unlink(path);
}

int RecordingFileLayer::Close(int fd) {
  {
    std::lock_guard lock(mutex_);
    // Close is not recorded. The mapping goes before the real close, so a reused descriptor number
    // later names its new path.
    open_.erase(fd);
  }
  return SystemFileLayer::Close(fd);
}

void RecordingFileLayer::Fail(const std::string& op, int times) {
  std::lock_guard lock(mutex_);
  failing_[op] = times;
}

void RecordingFileLayer::Hold(const std::string& name) {
  std::lock_guard lock(mutex_);
  held_[name] = true;
}

void RecordingFileLayer::HoldRename(const std::string& name) {
  std::lock_guard lock(mutex_);
  held_[name] = false;
}

void RecordingFileLayer::Release(const std::string& name) {
  std::lock_guard lock(mutex_);
  held_.erase(name);
}

void RecordingFileLayer::RefuseNewFiles(const std::string& folder, bool refuse) {
  std::lock_guard lock(mutex_);
  refusing_[folder] = refuse;
}

void RecordingFileLayer::DuringNext(const std::string& op, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  during_[op] = std::move(fn);
}

void RecordingFileLayer::RunDuring(const std::string& op) {
  std::function<void()> fn;
  {
    std::lock_guard lock(mutex_);
    auto it = during_.find(op);
    if (it == during_.end()) return;
    // The hook is moved out and erased under the lock, then run outside it, so it fires once and
    // may call back into the layer without deadlocking.
    fn = std::move(it->second);
    during_.erase(it);
  }
  fn();
}

std::vector<RecordingFileLayer::Step> RecordingFileLayer::Steps() const {
  std::lock_guard lock(mutex_);
  return steps_;
}

std::vector<std::string> RecordingFileLayer::Lines() const {
  std::vector<std::string> lines;
  for (const Step& step : Steps())
    lines.push_back(step.op + " " + step.name + (step.to.empty() ? "" : " " + step.to));
  return lines;
}

int RecordingFileLayer::Count(const std::string& line) const {
  int n = 0;
  for (const std::string& l : Lines()) n += l == line;
  return n;
}

void RecordingFileLayer::Clear() {
  std::lock_guard lock(mutex_);
  // Only the recorded steps go; pending failures, holds, refusals and hooks stay.
  steps_.clear();
}

}  // namespace kw
