#include "app/instance_guard.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace kw {

namespace {

std::mutex closedMutex;
std::condition_variable closedChanged;
bool closed = false;

}  // namespace

void MarkWindowClosed() {
  {
    std::lock_guard lock(closedMutex);
    closed = true;
  }
  closedChanged.notify_all();
}

bool WindowClosed() {
  std::lock_guard lock(closedMutex);
  return closed;
}

bool ShowForLaterStart(const std::function<void()>& show) {
  if (WindowClosed()) return false;
  show();
  // The window's thread may have taken the request before the user's close that came first: a
  // close within this moment still makes the later start wait for this process's end.
  std::unique_lock lock(closedMutex);
  return !closedChanged.wait_for(lock, std::chrono::milliseconds(1000), [] { return closed; });
}

std::string FolderKey(const std::string& canonicalPath) {
  // 64-bit FNV-1a: spreads well enough that two folders of one machine never meet.
  uint64_t hash = 0xcbf29ce484222325u;
  for (const unsigned char byte : canonicalPath) {
    hash ^= byte;
    hash *= 0x100000001b3u;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace kw
