// The system calls through which the tool changes files, behind one interface, so that a test can
// record the order in which a save makes its data durable (write, flush, rename, flush the folder)
// without a real crash. The tool uses the real layer; a test may put a recording one in its place
// for the length of the test.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kw {

class FileLayer {
 public:
  virtual ~FileLayer() = default;
  // Each returns what the system call of the same name returns (-1 with errno set on failure);
  // none retries on EINTR.
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  virtual int Truncate(int fd, off_t size) = 0;
  // fsync: the file's data and size reach the disk.
  virtual int Sync(int fd) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
  virtual int Close(int fd) = 0;
};

// The plain system calls.
class SystemFileLayer : public FileLayer {
 public:
  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  int Truncate(int fd, off_t size) override;
  int Sync(int fd) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Close(int fd) override;
};

// The layer in use.
FileLayer& Files();
// Puts layer in use until the returned guard's end (tests only; not while saves run).
class UseFileLayer {
 public:
  explicit UseFileLayer(FileLayer& layer);
  ~UseFileLayer();
  UseFileLayer(const UseFileLayer&) = delete;
  UseFileLayer& operator=(const UseFileLayer&) = delete;

 private:
  FileLayer* previous_;
};

}  // namespace kw
