// The 20 categories, each with a seed file and a result file in the data folder. Every change of
// a box is written to the current category's file at once.
#pragma once

#include "core/app_state.h"

namespace kw {

inline constexpr int kCategories = 20;

// The name of a file of the data folder as the folder shows it: "data\" and the file's own
// name (data\jg-3.txt), whatever form its path has.
Text DataFileName(const Text& path);
// What a crawl or a tool run adds to its closing status when its results were not all saved to
// the named file.
Text UnsavedResultsNote(const Text& file);

void SelectCategory(App& app, int n);
void LoadCategory(App& app);
// The seed box's change reaction: the status says whether the seed file was saved.
void SaveSeedText(App& app);
// The result box's change reaction: an append extends the result file when it can. A failed save
// shows on the status line and in app.state.resultSaves.
void SaveResultText(App& app, const BoxChange& change);

}  // namespace kw
