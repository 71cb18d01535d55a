#include "core/categories.h"

#include <algorithm>
#include <chrono>

#include "core/crawl_records.h"
#include "core/file_names.h"
#include "core/gbk.h"
#include "core/settings.h"
#include "core/temporary_files.h"
#include "core/text_file.h"

namespace kw {

namespace {

// A temporary file of a whole write older than this is left over from a process that was killed
// while writing: no write of the tool takes that long, in this instance or another one.
constexpr std::chrono::minutes kStaleTemporary{10};

Text SeedSaveFailed(const Text& file) {
  return Gbk("  当前状态： 种子关键词 保存失败！无法写入 ") + file;
}

Text ResultSaveFailed(const Text& file) {
  return Gbk("  当前状态： 括展关键词 保存失败！无法写入 ") + file;
}

// A result save of the box content contentId failed: the status says so, and the record the crawl
// and the tools report from keeps it. Any thread.
void TellResultSaveFailed(App& app, const Text& file, uint64_t contentId) {
  app.state.resultSaves.Failed(file, contentId);
  app.view.SetStatus(ResultSaveFailed(file));
}

Saver::Report ResultSaveReport(App& app, const Text& file) {
  return [&app, file](const Saver::Outcome& saved) {
    if (!saved.ok) {
      TellResultSaveFailed(app, file, saved.contentId);
    } else if (saved.whole) {
      app.state.resultSaves.Stored(file, saved.contentId);
      if (saved.retried) app.view.SetStatus(SavedAfterAll(file));
    }
  };
}

Text Joined(const std::vector<Text>& files) {
  Text joined;
  for (const Text& file : files) joined += (joined.empty() ? "" : Gbk(" 和 ")) + file;
  return joined;
}

// The folder a data file's path names, as ReadTextFile and WriteTextFile take paths.
Text FolderOf(const Text& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == Text::npos ? Text() : path.substr(0, slash);
}

}  // namespace

void LoadNotes::Add(const Text& file, const ReadResult& read) {
  if (read.unreadable) {
    unread_.push_back(file);
  } else if (read.held) {
    held_.push_back(file);
  } else if (read.readOnly) {
    readOnly_.push_back(file);
  }
}

Text LoadNotes::Status() const {
  if (unread_.empty() && held_.empty() && readOnly_.empty()) return {};
  Text status = Gbk("  当前状态： ");
  if (!unread_.empty()) status += UnreadFilesNote(Joined(unread_));
  if (held_.empty() && readOnly_.empty()) return status;
  if (!unread_.empty()) status += Gbk("；");
  if (!held_.empty()) status += Joined(held_) + Gbk(" 被其他程序占用，");
  if (!readOnly_.empty()) status += Joined(readOnly_) + Gbk(" 不允许写入，");
  return status + Gbk("暂时无法保存");
}

Text SavedAfterAll(const Text& file) {
  return Gbk("  当前状态： ") + file + Gbk(" 现在可以写入了，修改已经保存！");
}

void SelectCategory(App& app, int n) {
  if (n < 1 || n > kCategories) return;
  app.state.seedPath = FileName("data\\zz-" + NumberToText(n) + ".txt");
  app.state.resultPath = FileName("data\\jg-" + NumberToText(n) + ".txt");
  // A crawl that goes on writing into the box of the category chosen now keeps no record of its
  // own.
  app.crawlRecords.CategoryChosen(app.state.resultPath);
  LoadCategory(app);
}

// The saves that filling the boxes raises write only a missing file (creating it empty), so a file
// keeps bytes the box can't show until the box is next changed, and a file that could not be read
// keeps everything. A file that can be read but not written now loads whole like any other: its
// saves are tried as usual and fail until it can be written.
void LoadCategory(App& app, LoadNotes notes) {
  AppState& state = app.state;
  RemoveStaleTemporaries(FolderOf(state.seedPath), kStaleTemporary);
  if (FolderOf(state.resultPath) != FolderOf(state.seedPath))
    RemoveStaleTemporaries(FolderOf(state.resultPath), kStaleTemporary);
  state.loading = true;
  ReadResult seed = ReadAsSaved(app.saver, state.seedPath);
  state.seedMissing = seed.missing;
  state.seedUnread = seed.unreadable;
  notes.Add(DataFileName(state.seedPath), seed);
  const size_t seedSize = seed.text.size();
  app.view.SetSeedText(std::move(seed.text));
  ReadResult result = ReadAsSaved(app.saver, state.resultPath, &state.resultCarried);
  // The saver's copy of the longer box is made ready now, before the first keystroke asks for it.
  if (seedSize > result.text.size()) {
    app.saver.Reserve(state.seedPath, seedSize);
  } else {
    app.saver.Reserve(state.resultPath, result.text.size());
  }
  state.resultMissing = result.missing;
  state.resultUnread = result.unreadable;
  notes.Add(DataFileName(state.resultPath), result);
  app.view.SetResultText(std::move(result.text));
  state.loading = false;

  const Text status = notes.Status();
  if (!status.empty()) app.view.SetStatus(status);
  // An interrupted crawl of this category is offered for continuing, once its record is checked.
  OfferToContinue(app);
}

void SaveSeedText(App& app, const BoxChange& change) {
  AppState& state = app.state;
  if (!state.loading) app.crawlRecords.BoxChanged();
  if (state.loading) {
    if (state.seedMissing) app.saver.SaveWhole(state.seedPath, change.content, {});
    return;
  }
  const Text file = DataFileName(state.seedPath);
  if (state.seedUnread) {
    app.view.SetStatus(SeedSaveFailed(file));
    return;
  }
  app.saver.SaveWhole(state.seedPath, change.content, [&app, file](const Saver::Outcome& saved) {
    if (saved.retried) {
      app.view.SetStatus(SavedAfterAll(file));
    } else {
      app.view.SetStatus(saved.ok ? Gbk("  当前状态： 更新并保存了 种子关键词！")
                                  : SeedSaveFailed(file));
    }
  });
}

// The one place a change of the result box asks for its save. An append extends the file by the
// appended bytes alone when the file is still what this process last wrote; anything else, or an
// append that can't be made so, rewrites the file whole with the box's bytes. A save that fails
// says so on the status line and is kept in the record the crawl and the tools report from. The
// changes of a tool run writing the list back are held until the run's last line is in the box,
// and then written whole; a user's edit ends the hold (ListRewrites).
void SaveResultText(App& app, const BoxChange& change) {
  AppState& state = app.state;
  if (!state.loading) app.crawlRecords.BoxChanged();
  const ListRewrites::Save rewrite = state.listRewrites.React(
      change, state.loading, state.resultUnread, state.resultPath,
      [&app](const Text& path, const std::shared_ptr<BoxContent>& content) {
        SaveResultWhole(app, path, content);
      });
  if (rewrite == ListRewrites::Save::Held) return;
  if (state.loading) {
    if (state.resultMissing) app.saver.SaveWhole(state.resultPath, change.content, {});
    if (change.content) {
      state.resultSaves.Loaded(DataFileName(state.resultPath), state.resultCarried,
                               change.content->id());
    }
    return;
  }
  const Text file = DataFileName(state.resultPath);
  if (state.resultUnread) {
    if (change.content) TellResultSaveFailed(app, file, change.content->id());
    return;
  }
  if (change.kind == BoxChange::Kind::Appended && rewrite == ListRewrites::Save::AsUsual) {
    app.saver.SaveAppend(state.resultPath, change.appended, change.sizeAfter, change.content,
                         change.version, ResultSaveReport(app, file));
  } else {
    SaveResultWhole(app, state.resultPath, change.content);
  }
}

void SaveResultWhole(App& app, const Text& path, const std::shared_ptr<BoxContent>& content) {
  app.saver.SaveWhole(path, content, ResultSaveReport(app, DataFileName(path)));
}

}  // namespace kw
