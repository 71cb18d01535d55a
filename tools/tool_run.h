// What the two result tools do alike: a run on a worker of its own that writes the list back to
// its end even when the window closes meanwhile, the writing back, and the run's closing status.
#pragma once

#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/list_rewrites.h"
#include "core/main_view.h"
#include "files/save_records.h"
#include "text/text.h"

namespace kw {

// One run of a tool on the calling thread; with saves, its closing status says which result
// files did not get all its lines; with rewrites, the result file keeps its old list until the
// run's new list is whole (WriteListBack).
using ToolRun = void (*)(MainView& view, RunSaves* saves, ListRewrites* rewrites);

// Starts run on a worker of its own through StartWorker and returns at once; the run counts as a
// lasting run and watches its result saves. Nothing is reported when no worker can be started.
void StartToolRun(App& app, ToolRun run);

// Empties the result box and writes the kept lines (views into the run's copy of the box) back
// one by one, each with its line end, so that the box shows the run as it goes; returns the
// number of lines the box holds then. With rewrites, the result file keeps its old list meanwhile
// and, once the run's last line is in the box, gets the box in one whole write: the file holds the
// old list or the whole new one at every moment, until the user edits the box (the edit is saved
// at once, and so is every change after it). Without, every change is saved as it comes.
size_t WriteListBack(MainView& view, ListRewrites* rewrites,
                     const std::vector<std::string_view>& kept);

// A run's closing status: closing is appended to the run's opening status. When result saves
// failed during the run (saves may be null: nothing is known of the saves), the failed saves' own
// statuses stand on the line by now, so the line gets the opening status again, then the closing
// one and, when lines did not reach their files since, the note that the results were not all
// saved, naming the files. The caller has read the
// result box since its last append, so every save of the run has been asked for.
void ShowClosingStatus(MainView& view, const Text& opening, const Text& closing, RunSaves* saves);

}  // namespace kw
