// The crawl: the start button's action and the chain of level workers it sets going. Level 1
// crawls the seed box's lines, level L the keywords level L - 1 found (its level buffer), each
// level on a thread of its own, the next level started as the last act of the one before.
#pragma once

#include <memory>

#include "core/app_state.h"
#include "crawl/level_buffers.h"

namespace kw {

// The start button's action, on the window's thread. Empties the result box and starts level 1
// when the depth is above zero; never waits for a level. buffers hold what the levels found; they
// are never emptied and live as long as the crawls that use them.
void StartCrawl(App& app, LevelBuffers& buffers);

// Starts RunLevel(app, buffers, level, saves) on a new worker through StartWorker; false when no
// worker could be started: the chain ends there.
bool StartLevel(App& app, LevelBuffers& buffers, int level, std::shared_ptr<RunSaves> saves);

// Crawls one level (1 to 15) on the calling thread, then starts the next level or ends the crawl.
// saves watches the crawl's result saves from its start: however the crawl ends, its last status
// says which result files did not get all its keywords.
void RunLevel(App& app, LevelBuffers& buffers, int level, std::shared_ptr<RunSaves> saves);

}  // namespace kw
