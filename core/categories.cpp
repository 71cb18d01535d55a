#include "core/categories.h"

#include "core/gbk.h"
#include "core/text_file.h"

namespace kw {

namespace {

Text SeedSaveFailed(const Text& file) {
  return Gbk("  当前状态： 种子关键词 保存失败！无法写入 ") + file;
}

Text ResultSaveFailed(const Text& file) {
  return Gbk("  当前状态： 括展关键词 保存失败！无法写入 ") + file;
}

}  // namespace

Text DataFileName(const Text& path) {
  const size_t slash = path.find_last_of("\\/");
  return "data\\" + (slash == Text::npos ? path : path.substr(slash + 1));
}

Text UnsavedResultsNote(const Text& file) {
  return Gbk(" 结果没有全部保存：写入 ") + file + Gbk(" 失败！");
}

void SelectCategory(App& app, int n) {
  if (n < 1 || n > kCategories) return;
  app.state.seedPath = "data\\zz-" + NumberToText(n) + ".txt";
  app.state.resultPath = "data\\jg-" + NumberToText(n) + ".txt";
  LoadCategory(app);
}

// Fills both boxes from the current category's files. The saves that filling the boxes raises
// write only a missing file (creating it empty), so a file keeps bytes the box can't show until
// the box is next changed, and a file that could not be read keeps everything.
void LoadCategory(App& app) {
  AppState& state = app.state;
  state.loading = true;
  ReadResult seed = ReadTextFile(state.seedPath);
  state.seedMissing = seed.missing;
  state.seedUnread = seed.unreadable;
  app.view.SetSeedText(seed.text);
  seed.text = {};
  const ReadResult result = ReadTextFile(state.resultPath);
  state.resultMissing = result.missing;
  state.resultUnread = result.unreadable;
  app.view.SetResultText(result.text);
  state.loading = false;
  if (result.opened && !result.unreadable) state.resultSaves.Stored(DataFileName(state.resultPath));

  if (seed.unreadable || result.unreadable) {
    Text files = seed.unreadable ? DataFileName(state.seedPath) : Text();
    if (result.unreadable)
      files += (files.empty() ? "" : Gbk(" 和 ")) + DataFileName(state.resultPath);
    app.view.SetStatus(Gbk("  当前状态： 读取 ") + files + Gbk(" 失败！文件保持原样，没有改动"));
  }
}

void SaveSeedText(App& app) {
  AppState& state = app.state;
  if (state.loading) {
    if (state.seedMissing) WriteTextFile(state.seedPath, app.view.SeedText());
    return;
  }
  if (!state.seedUnread && WriteTextFile(state.seedPath, app.view.SeedText())) {
    app.view.SetStatus(Gbk("  当前状态： 更新并保存了 种子关键词！"));
  } else {
    app.view.SetStatus(SeedSaveFailed(DataFileName(state.seedPath)));
  }
}

// The one place a change of the result box reaches its file. An append extends the file by the
// appended bytes alone when the file is still what this process last wrote; anything else, or
// an append that can't be made so, rewrites the file whole with the box's text. A save that
// fails says so on the status line and is kept in the record the crawl and the tools report from.
void SaveResultText(App& app, const BoxChange& change) {
  AppState& state = app.state;
  if (state.loading) {
    if (state.resultMissing && WriteTextFile(state.resultPath, app.view.ResultText()))
      state.resultSaves.Stored(DataFileName(state.resultPath));
    return;
  }
  if (!state.resultUnread) {
    if (change.kind == BoxChange::Kind::Appended &&
        AppendTextFile(state.resultPath, change.appended, change.sizeAfter))
      return;
    if (WriteTextFile(state.resultPath, app.view.ResultText())) {
      state.resultSaves.Stored(DataFileName(state.resultPath));
      return;
    }
  }
  const Text file = DataFileName(state.resultPath);
  state.resultSaves.Failed(file);
  app.view.SetStatus(ResultSaveFailed(file));
}

}  // namespace kw
