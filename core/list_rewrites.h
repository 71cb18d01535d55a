// List rewrites: a tool run empties the result box and writes its kept lines back one by one. The
// box shows the run as it goes, but the result file keeps the old list until the run's last line is
// in the box; then one whole write replaces it with the new list. A kill, a crash or a power cut at
// any moment leaves the old list or the whole new one in the file, never an empty or a cut list.
//
// The run (on a worker) announces its rewrite right before it empties the box; the result box's
// change reaction (on the window's thread) takes the next emptying of the box as the rewrite's
// start and holds back the saves of every change of that box content (the run's lines, a user's
// edit, another run's lines mixed in) until the run's last line comes in, whose change then asks
// for the one whole write. A rewrite whose box content is replaced meanwhile (another category
// loaded, a crawl's start emptying the box, another tool run's emptying) is given up: its file
// keeps the old list, and whatever replaced the box is saved as usual.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/box_model.h"
#include "core/main_view.h"
#include "core/text.h"

namespace kw {

class ListRewrites {
 public:
  using Id = uint64_t;
  // What the result box's change reaction does with a change.
  enum class Save {
    AsUsual,  // not a held change: saved as any other
    Held,     // a change of a rewrite under way: nothing is saved now
    Whole,    // the rewrite's last line: the box content is written whole
  };
  // Writes content whole to the file at path (the reaction's way of saving a whole box).
  using WholeSave = std::function<void(const Text& path, const std::shared_ptr<BoxContent>&)>;

  // Worker: a rewrite starts; the run empties the box next.
  Id Announce();
  // Worker: every change of the run has taken effect but its last append, which it makes next,
  // with the bytes `last`.
  void LastComes(Id id, Text last);
  // Worker, once the run's last append has taken effect (a read of the box waits for it). A
  // rewrite still held (its last line came in together with other appends, so it was not told
  // apart) is written whole now; then the rewrite is forgotten.
  void End(Id id);

  // Window's thread: the result box's change reaction, before it saves anything. path is the
  // file the box shows; loading: a category load sets the box; unwritable: the file can't be
  // written now (the reaction says so instead). save is kept to write a held rewrite at End.
  Save React(const BoxChange& change, bool loading, bool unwritable, const Text& path,
             const WholeSave& save);

 private:
  enum class Stage { Announced, Holding, LastComing, Written, GivenUp };
  struct Rewrite {
    Stage stage = Stage::Announced;
    Text path;
    std::shared_ptr<BoxContent> content;
    Text last;
    WholeSave save;
  };

  std::mutex mutex_;
  Id next_ = 1;
  std::map<Id, Rewrite> rewrites_;
};

}  // namespace kw
