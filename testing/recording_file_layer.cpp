#include "testing/recording_file_layer.h"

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
  if (name.size() > 1 && name.front() == '.' && name.ends_with(".tmp")) return "TMP";
  return std::string(name);
}

}  // namespace

bool RecordingFileLayer::Record(Step step) {
  std::lock_guard lock(mutex_);
  auto failing = failing_.find(step.op);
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
    open_.erase(fd);
  }
  return SystemFileLayer::Close(fd);
}

void RecordingFileLayer::Fail(const std::string& op, int times) {
  std::lock_guard lock(mutex_);
  failing_[op] = times;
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
  steps_.clear();
}

}  // namespace kw
