// A file layer for tests: every call reaches the system as the tool's own layer makes it, and each
// call that changes a file (write, truncate, sync, rename, unlink) is recorded in the order it was
// made, naming the file by its last path component. A whole write's temporary file shows as "TMP",
// whatever its random name, and a folder by its own name. A test may make the next calls of one
// kind fail without reaching the system, or run something of its own in the middle of a write.
// Safe to use from several threads at once.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "files/file_layer.h"

namespace kw {

class RecordingFileLayer : public SystemFileLayer {
 public:
  struct Step {
    std::string op;     // "write", "truncate", "sync", "rename", "unlink"
    std::string name;   // the file's name, "TMP" for a temporary; unknown descriptors as "fd N"
    std::string to;     // a rename's new name
    std::string bytes;  // what a write was given
  };

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  int Truncate(int fd, off_t size) override;
  int Sync(int fd) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Close(int fd) override;

  // The next `times` calls of op fail with EIO, recorded as made but never reaching the system.
  void Fail(const std::string& op, int times = 1);

  // Until Release, the file of that name acts as one another program holds open for reading and
  // writing, sharing reading only (as a spreadsheet program holds a list on Windows): opening it
  // for writing and renaming onto it fail with EBUSY, a sharing error; reading it works.
  void Hold(const std::string& name);
  // Until Release, only a rename onto the file fails (EBUSY): a program that holds it open sharing
  // reading and writing, but not its deletion.
  void HoldRename(const std::string& name);
  void Release(const std::string& name);
  // Until called with false, no new file can be made in the folder of that name (EACCES), as in a
  // folder without write permission.
  void RefuseNewFiles(const std::string& folder, bool refuse = true);

  // Runs fn once, on the calling thread, when the next call of op ("write" or "sync") has been
  // recorded and before it reaches the system: a test's way to change something while a save is
  // under way.
  void DuringNext(const std::string& op, std::function<void()> fn);

  std::vector<Step> Steps() const;
  // Each step as "op name" ("rename from to" for a rename), in order.
  std::vector<std::string> Lines() const;
  // How many steps read exactly `line`.
  int Count(const std::string& line) const;
  void Clear();

 private:
  // Records the step; true when it is to fail.
  bool Record(Step step);
  std::string NameOf(int fd) const;

  mutable std::mutex mutex_;
  std::map<int, std::string> open_;  // descriptor -> the path it was opened by
  std::map<std::string, int> failing_;
  std::map<std::string, bool> held_;  // name -> held for writing too (else for renames only)
  std::map<std::string, bool> refusing_;
  std::map<std::string, std::function<void()>> during_;
  void RunDuring(const std::string& op);
  std::vector<Step> steps_;
};

}  // namespace kw
