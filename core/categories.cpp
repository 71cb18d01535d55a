#include "core/categories.h"

#include "core/gbk.h"
#include "core/text_file.h"

namespace kw {

void SelectCategory(App& app, int n) {
  if (n < 1 || n > kCategories) return;
  app.state.seedPath = "data\\zz-" + NumberToText(n) + ".txt";
  app.state.resultPath = "data\\jg-" + NumberToText(n) + ".txt";
  LoadCategory(app);
}

// Fills both boxes from the current category's files. The saves that filling the boxes raises
// write only a file the load could not open (creating it empty where it was missing), so a file
// keeps bytes the box can't show until the box is next changed.
void LoadCategory(App& app) {
  AppState& state = app.state;
  state.loading = true;
  ReadResult seed = ReadTextFile(state.seedPath);
  state.seedOpened = seed.opened;
  app.view.SetSeedText(seed.text);
  seed = {};
  ReadResult result = ReadTextFile(state.resultPath);
  state.resultOpened = result.opened;
  app.view.SetResultText(result.text);
  state.loading = false;
}

void SaveSeedText(App& app) {
  AppState& state = app.state;
  if (!state.loading || !state.seedOpened) WriteTextFile(state.seedPath, app.view.SeedText());
  if (!state.loading) app.view.SetStatus(Gbk("  当前状态： 更新并保存了 种子关键词！"));
}

// The one place a change of the result box reaches its file. An append extends the file by the
// appended bytes alone when the file is still what this process last wrote; anything else, or
// an append that can't be made so, rewrites the file whole with the box's text.
void SaveResultText(App& app, const BoxChange& change) {
  AppState& state = app.state;
  if (state.loading) {
    if (!state.resultOpened) WriteTextFile(state.resultPath, app.view.ResultText());
    return;
  }
  if (change.kind == BoxChange::Kind::Appended &&
      AppendTextFile(state.resultPath, change.appended, change.sizeAfter))
    return;
  WriteTextFile(state.resultPath, app.view.ResultText());
}

}  // namespace kw
