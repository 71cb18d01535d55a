// List rewrites: a tool run empties the result box and writes its kept lines back one by one. The
// box shows the run as it goes, but the result file keeps the old list until the run's lines are
// all in the box; then one whole write replaces it with the new list. A kill, a crash or a power
// cut at any moment leaves the old list or the whole new one in the file, never an empty or a cut
// list.
//
// The run (on a worker) announces its rewrite right before it empties the box; the result box's
// change reaction (on the window's thread) takes the next emptying of the box as the rewrite's
// start and holds back the saves of the changes of that box content (the run's lines, another
// run's lines mixed in) until the run ends it, once its last line is in the box (a read of the box
// after the run's appends tells it so): the end asks for the one whole write. Only the run's end
// completes it, never a change that looks like the run's last line (a crawl's block may end with
// the same keyword). A user's edit of the box ends the hold at once: it is saved as every edit is,
// with the box whole, and so are the changes after it, so that no key typed waits for the run. A
// rewrite whose box content is replaced meanwhile (another category loaded, a crawl's start
// emptying the box, another tool run's emptying) is given up: its file keeps the old list, and
// whatever replaced the box is saved as usual.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/box_model.h"
#include "core/main_view.h"
#include "text/text.h"

namespace kw {

class ListRewrites {
 public:
  using Id = uint64_t;
  // What the result box's change reaction does with a change.
  enum class Save {
    AsUsual,  // not a held change: saved as any other
    Held,     // a change of a rewrite under way: nothing is saved now
    Whole,    // a change made while the rewrite's end asks for its whole write: written whole
  };
  // Writes content whole to the file at path (the reaction's way of saving a whole box).
  using WholeSave = std::function<void(const Text& path, const std::shared_ptr<BoxContent>&)>;

  // Worker: a rewrite starts; the run empties the box next.
  Id Announce();
  // Worker, once the run's last append has taken effect (a read of the box waits for it), and on
  // every other way out of the run: a rewrite still held is written whole now; then the rewrite is
  // forgotten.
  void End(Id id);

  // Window's thread: the result box's change reaction, before it saves anything. path is the
  // file the box shows; loading: a category load sets the box; unwritable: the file can't be
  // written now (the reaction says so instead). save is kept to write a held rewrite at End.
  Save React(const BoxChange& change, bool loading, bool unwritable, const Text& path,
             const WholeSave& save);

 private:
  enum class Stage { Announced, Holding, Ending, Over };
  struct Rewrite {
    Stage stage = Stage::Announced;
    Text path;
    std::shared_ptr<BoxContent> content;
    WholeSave save;
  };
  // The rewrite holds nothing back any more (ended by an edit, given up).
  static void Forget(Rewrite& rewrite);

  std::mutex mutex_;
  Id next_ = 1;
  std::map<Id, Rewrite> rewrites_;
};

}  // namespace kw
