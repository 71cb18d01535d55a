#include "core/list_rewrites.h"

#include <utility>

namespace kw {

ListRewrites::Id ListRewrites::Announce() {
  std::lock_guard lock(mutex_);
  const Id id = next_++;
  rewrites_[id];
  return id;
}

void ListRewrites::End(Id id) {
  WholeSave save;
  Text path;
  std::shared_ptr<BoxContent> content;
  {
    std::lock_guard lock(mutex_);
    auto it = rewrites_.find(id);
    if (it == rewrites_.end()) return;
    Rewrite& rewrite = it->second;
    if (rewrite.stage != Stage::Holding) {
      rewrites_.erase(it);
      return;
    }
    // Until the whole write is asked for, a change of the box is written whole as well: an append
    // saved before it would extend the file that still holds the old list.
    rewrite.stage = Stage::Ending;
    save = rewrite.save;
    path = rewrite.path;
    content = rewrite.content;
  }
  // The write reads the box's bytes when it is made, so it holds the changes made meanwhile too.
  save(path, content);
  std::lock_guard lock(mutex_);
  rewrites_.erase(id);
}

void ListRewrites::Forget(Rewrite& rewrite) {
  rewrite.stage = Stage::Over;
  rewrite.content.reset();
  rewrite.save = nullptr;
}

ListRewrites::Save ListRewrites::React(const BoxChange& change, bool loading, bool unwritable,
                                       const Text& path, const WholeSave& save) {
  std::lock_guard lock(mutex_);
  if (rewrites_.empty() || !change.content) return Save::AsUsual;
  // Every change carries the content the box shows now: a rewrite of any other content was
  // replaced in the box and is given up, leaving its file as it is.
  Rewrite* held = nullptr;
  for (auto& [id, rewrite] : rewrites_) {
    if (rewrite.stage != Stage::Holding && rewrite.stage != Stage::Ending) continue;
    if (rewrite.content == change.content) {
      held = &rewrite;
    } else if (rewrite.stage == Stage::Holding) {
      Forget(rewrite);
    }
  }
  if (held) {
    if (held->stage == Stage::Ending) return Save::Whole;
    // Only a user's edit replaces bytes of the same content: it ends the hold, and the box is
    // saved whole with it.
    if (change.kind == BoxChange::Kind::Replaced) {
      Forget(*held);
      return Save::AsUsual;
    }
    return Save::Held;
  }
  // The box set to the empty text, not by a load: the emptying of the oldest announced rewrite.
  const bool emptied = change.kind == BoxChange::Kind::Replaced && change.version == 0 &&
                       change.sizeAfter == 0 && !loading;
  if (!emptied) return Save::AsUsual;
  for (auto& [id, rewrite] : rewrites_) {
    if (rewrite.stage != Stage::Announced) continue;
    if (unwritable) {
      rewrite.stage = Stage::Over;
      return Save::AsUsual;
    }
    rewrite.stage = Stage::Holding;
    rewrite.path = path;
    rewrite.content = change.content;
    rewrite.save = save;
    return Save::Held;
  }
  return Save::AsUsual;
}

}  // namespace kw
