// Seed refinement on the result box: only the result lines that contain one of the seed box's
// lines stay, in their order.
#pragma once

#include "core/app_state.h"
#include "core/list_rewrites.h"
#include "core/main_view.h"
#include "files/save_records.h"

namespace kw {

// One run, on the calling thread. It reads both boxes once, empties the result box and writes
// back the kept lines one by one (WriteListBack: with rewrites, the result file keeps the old list
// until the new one is whole), then reports the number of lines the result box holds. With saves,
// the report says when a result save failed during the run and was not mended.
void SeedRefinement(MainView& view, RunSaves* saves, ListRewrites* rewrites);
// The same knowing nothing of the saves and holding no save back: the report never speaks of
// them, and every change of the box is saved as it comes.
inline void SeedRefinement(MainView& view) {
  SeedRefinement(view, nullptr, nullptr);
}

// Starts one run on a worker of its own through StartWorker and returns at once. Nothing is
// reported when no worker can be started.
void StartSeedRefinement(App& app);

}  // namespace kw
