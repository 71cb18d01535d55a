#include "core/list_rewrites.h"

#include <utility>

namespace kw {

ListRewrites::Id ListRewrites::Announce() {
  std::lock_guard lock(mutex_);
  const Id id = next_++;
  rewrites_[id];
  return id;
}

void ListRewrites::LastComes(Id id, Text last) {
  std::lock_guard lock(mutex_);
  auto it = rewrites_.find(id);
  if (it == rewrites_.end() || it->second.stage != Stage::Holding) return;
  it->second.stage = Stage::LastComing;
  it->second.last = std::move(last);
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
    if (rewrite.stage == Stage::Holding || rewrite.stage == Stage::LastComing) {
      save = std::move(rewrite.save);
      path = std::move(rewrite.path);
      content = std::move(rewrite.content);
    }
    rewrites_.erase(it);
  }
  // From here on the box's changes are saved as usual; this write reads the box's bytes when it is
  // made, so it holds them too whichever of the saves comes first.
  if (save) save(path, content);
}

ListRewrites::Save ListRewrites::React(const BoxChange& change, bool loading, bool unwritable,
                                       const Text& path, const WholeSave& save) {
  std::lock_guard lock(mutex_);
  if (rewrites_.empty() || !change.content) return Save::AsUsual;
  // Every change carries the content the box shows now: a rewrite of any other content was
  // replaced in the box and is given up, leaving its file as it is.
  Rewrite* held = nullptr;
  for (auto& [id, rewrite] : rewrites_) {
    if (rewrite.stage != Stage::Holding && rewrite.stage != Stage::LastComing) continue;
    if (rewrite.content == change.content) {
      held = &rewrite;
    } else {
      rewrite.stage = Stage::GivenUp;
      rewrite.content.reset();
      rewrite.save = nullptr;
    }
  }
  if (held) {
    if (held->stage == Stage::LastComing && change.kind == BoxChange::Kind::Appended &&
        change.appended.ends_with(held->last)) {
      held->stage = Stage::Written;
      held->content.reset();
      held->save = nullptr;
      return Save::Whole;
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
      rewrite.stage = Stage::GivenUp;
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
