// What reading and writing files share: a descriptor opened and closed through the file layer,
// an open that a signal does not cut short, and the rule of which files can't be written. For the
// file code's own sources only.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>

#include "files/file_layer.h"
#include "files/file_system.h"

namespace kw {

// A descriptor that is closed through the file layer when it goes, unless given up.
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

// Opens through the file layer, again when a signal cut the open short.
inline int OpenRetrying(const char* path, int flags, int mode = 0) {
  int fd;
  do {
    fd = Files().Open(path, flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether this process may not write the file at path, with that status.
inline bool IsReadOnly(const std::string& path, const sys::FileStatus& st) {
  return !sys::MayWrite(path, st);
}

// Whether an open for writing failed because another program holds the file open without sharing
// writing with others (Windows' sharing violation), rather than because writing is denied.
inline bool HeldElsewhere(int openError) {
  return openError == EBUSY || openError == ETXTBSY;
}

// Reads into data until `size` bytes are in or the file ends: how many, or -1 on a failed read.
inline long long ReadUpTo(int fd, char* data, size_t size) {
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

}  // namespace kw
