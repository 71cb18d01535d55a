// Duplicate removal on the result box: of every non-empty line that occurs more than once only
// its last occurrence stays; every other line, empty lines included, stays where it is.
#pragma once

#include "core/app_state.h"
#include "core/main_view.h"

namespace kw {

// One run, on the calling thread. It reads the result box once, empties it and writes back the
// kept lines one by one (each write is a change of the box, which the box's reaction saves), then
// reports the number of lines the box holds.
void DuplicateRemoval(MainView& view);

// Starts one run on a worker of its own through StartWorker and returns at once. Nothing is
// reported when no worker can be started.
void StartDuplicateRemoval(App& app);

}  // namespace kw
