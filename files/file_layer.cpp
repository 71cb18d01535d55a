// The system's own calls (SystemFileLayer) are in file_system_posix.cpp and
// file_system_windows.cpp.
#include "files/file_layer.h"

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

FileLayer& Files() {
  return *Current().load(std::memory_order_acquire);
}

UseFileLayer::UseFileLayer(FileLayer& layer)
    : previous_(Current().exchange(&layer, std::memory_order_acq_rel)) {}

UseFileLayer::~UseFileLayer() {
  Current().store(previous_, std::memory_order_release);
}

}  // namespace kw
