// The 20 categories, each with a seed file and a result file in the data folder. Every change of
// a box is saved to the current category's file: the saver makes the write.
#pragma once

#include <memory>

#include "core/app_state.h"
#include "core/box_model.h"

namespace kw {

inline constexpr int kCategories = 20;

void SelectCategory(App& app, int n);
void LoadCategory(App& app);
// The seed box's change reaction: the status says whether the seed file was saved, once the
// save is made.
void SaveSeedText(App& app, const BoxChange& change);
// The result box's change reaction: an append extends the result file when it can. A failed save
// shows on the status line and in app.state.resultSaves.
void SaveResultText(App& app, const BoxChange& change);
// Writes the result box content whole to the result file at path, as SaveResultText does. Any
// thread.
void SaveResultWhole(App& app, const Text& path, const std::shared_ptr<BoxContent>& content);

}  // namespace kw
