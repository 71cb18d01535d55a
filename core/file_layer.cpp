/*
 * Routes file calls through a swappable FileLayer. Files() hands out the installed layer, which
 * starts as a function-local SystemFileLayer that forwards each call to the POSIX function and
 * returns its result unchanged. A UseFileLayer puts its own layer in place for its lifetime and
 * restores the one it displaced, so nested ones must end in reverse order.
 */
#include "core/file_layer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

namespace kw {

namespace {

SystemFileLayer& System() {
  static SystemFileLayer layer;
  return layer;
}

std::atomic<FileLayer*>& Current() {
  static std::atomic<FileLayer*> current{&System()};
  return current;
}

}  // namespace

int SystemFileLayer::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

ssize_t SystemFileLayer::Write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}

int SystemFileLayer::Truncate(int fd, off_t size) {
  return ::ftruncate(fd, size);
}

int SystemFileLayer::Sync(int fd) {
  return ::fsync(fd);
}

int SystemFileLayer::Rename(const char* from, const char* to) {
  return ::rename(from, to);
}

int SystemFileLayer::Unlink(const char* path) {
  return ::unlink(path);
}

int SystemFileLayer::Close(int fd) {
  return ::close(fd);
}

FileLayer& Files() {
  return *Current().load(std::memory_order_acquire);
}

UseFileLayer::UseFileLayer(FileLayer& layer)
    : previous_(Current().exchange(&layer, std::memory_order_acq_rel)) {}

// Restores the layer that was current at construction, whatever was installed in between.
UseFileLayer::~UseFileLayer() {
  Current().store(previous_, std::memory_order_release);
}

}  // namespace kw
