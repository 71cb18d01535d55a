// The 20 categories, each with a seed file and a result file in the data folder. Every change of
// a box is written to the current category's file at once.
#pragma once

#include "core/app_state.h"

namespace kw {

inline constexpr int kCategories = 20;

void SelectCategory(App& app, int n);
void LoadCategory(App& app);
// The seed box's change reaction.
void SaveSeedText(App& app);
// The result box's change reaction: an append extends the result file when it can.
void SaveResultText(App& app, const BoxChange& change);

}  // namespace kw
