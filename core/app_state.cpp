#include "core/app_state.h"

#include <system_error>
#include <thread>

namespace kw {

Text LevelBuffers::Copy(int level) const {
  if (level < 1 || level > kLevels) return {};
  std::lock_guard lock(mutex_);
  return buffers_[level - 1];
}

void LevelBuffers::Prepend(int level, const Text& block) {
  if (level < 1 || level > kLevels) return;
  Text fresh;
  std::lock_guard lock(mutex_);
  Text& buffer = buffers_[level - 1];
  fresh.reserve(block.size() + 2 + buffer.size());
  fresh += block;
  fresh += kCrLf;
  fresh += buffer;
  buffer.swap(fresh);
}

bool StartDetached(std::function<void()> fn) {
  try {
    std::thread(std::move(fn)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace kw
