/*
 * Each level keeps a list of blocks under one mutex. Prepend puts a block and its CR LF in front.
 * PutFront puts text in front as it stands, and skips empty text. Copy joins the blocks, newest
 * first.
 */
#include "crawl/level_buffers.h"

namespace kw {

Text LevelBuffers::Copy(int level) const {
  if (level < 1 || level > kLevels) return {};
  std::lock_guard lock(mutex_);
  Text copy;
  // sizes_ holds the joined length, so the copy is sized once and never regrows.
  copy.reserve(sizes_[level - 1]);
  for (const Text& block : blocks_[level - 1]) copy += block;
  return copy;
}

void LevelBuffers::Prepend(int level, const Text& block) {
  if (level < 1 || level > kLevels) return;
  Text entry;
  entry.reserve(block.size() + 2);
  entry += block;
  entry += kCrLf;
  std::lock_guard lock(mutex_);
  sizes_[level - 1] += entry.size();
  blocks_[level - 1].push_front(std::move(entry));
}

}  // namespace kw

namespace kw {

void LevelBuffers::PutFront(int level, const Text& text) {
  if (level < 1 || level > kLevels || text.empty()) return;
  std::lock_guard lock(mutex_);
  sizes_[level - 1] += text.size();
  blocks_[level - 1].push_front(text);
}

}  // namespace kw
