// What each level of a crawl found, for the next level to crawl.
#pragma once

#include <array>
#include <deque>
#include <mutex>

#include "text/text.h"

namespace kw {

// The keywords each crawl level found, newest block first, levels 1 to 14. Never emptied.
// Each update and each copy is indivisible, so two crawls at once can't tear a buffer.
class LevelBuffers {
 public:
  static constexpr int kLevels = 14;
  // Copy of level L's buffer (L from 1 to 14; any other level reads as empty).
  Text Copy(int level) const;
  // buffer[L] = block + CR LF + buffer[L]. Levels outside 1..14 are ignored.
  void Prepend(int level, const Text& block);
  // buffer[L] = text + buffer[L]: text as a buffer holds its blocks (a crawl that goes on puts back
  // what its level buffer held when it was interrupted). Levels outside 1..14 are ignored.
  void PutFront(int level, const Text& text);

 private:
  mutable std::mutex mutex_;
  // Each level's blocks, newest first, each already followed by its CR LF: putting a block in
  // front costs the block, not the buffer.
  std::array<std::deque<Text>, kLevels> blocks_;
  std::array<size_t, kLevels> sizes_{};
};

}  // namespace kw
