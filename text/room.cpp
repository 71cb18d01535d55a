#include "text/room.h"

#include <algorithm>

namespace kw {

namespace {

// Room is touched this much at a time, so that abandoning it waits for little.
constexpr size_t kTouchStep = size_t{1} << 20;

}  // namespace

Text MakeRoom(size_t capacity, const std::atomic<bool>* abandon) {
  Text room;
  room.reserve(capacity);
  // Writing the bytes makes the pages resident; a string's own bytes are the only ones written.
  for (size_t size = 0; size < capacity;) {
    if (abandon && abandon->load(std::memory_order_relaxed)) break;
    size = std::min(capacity, size + kTouchStep);
    room.resize(size);
  }
  room.clear();  // keeps the capacity
  return room;
}

}  // namespace kw
