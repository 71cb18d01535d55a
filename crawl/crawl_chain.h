// The crawl: the start button's action and the chain of level workers it sets going. Level 1
// crawls the seed box's lines, level L the keywords level L - 1 found (its level buffer), each
// level on a thread of its own, the next level started as the last act of the one before.
#pragma once

#include <cstdint>

#include "core/app_state.h"

namespace kw {

// The start button's action, on the window's thread. Empties the result box and starts level 1
// when the depth is above zero; never waits for a level.
void StartCrawl(App& app);

// Starts RunLevel(app, level, saveFailures) on a new worker through StartWorker; if no worker
// can be started the chain ends there, silently.
void StartLevel(App& app, int level, uint64_t saveFailures);

// Crawls one level (1 to 15) on the calling thread, then starts the next level or reports the
// crawl complete. saveFailures is the count of failed result saves taken when the crawl started:
// the completion says when a result save has failed since and was not mended.
void RunLevel(App& app, int level, uint64_t saveFailures);

}  // namespace kw
