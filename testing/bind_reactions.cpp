/*
 * Routes the recording view's seed and result box changes into the app's seed and result text
 * saves.
 */
#include "core/categories.h"
#include "testing/recording_view.h"

namespace kw {

void BindBoxReactions(App& app, RecordingView& view) {
  view.BindSeedChanged([&app](const BoxChange& change) { SaveSeedText(app, change); });
  view.BindResultChanged([&app](const BoxChange& change) { SaveResultText(app, change); });
}

}  // namespace kw
