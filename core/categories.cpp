#include "core/categories.h"

#include <algorithm>
#include <chrono>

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

// Why a save of file failed: another program holds it (its saves are tried again), or it can't
// be written.
Text WhyNotSaved(const Text& file, bool held) {
  return held ? file + Gbk(" 被其他程序占用，暂时无法保存") : Gbk("无法写入 ") + file;
}

Text SeedSaveFailed(const Text& file, bool held = false) {
  return Gbk("  当前状态： 种子关键词 保存失败！") + WhyNotSaved(file, held);
}

Text ResultSaveFailed(const Text& file, bool held = false) {
  return Gbk("  当前状态： 括展关键词 保存失败！") + WhyNotSaved(file, held);
}

// A result save of the box content contentId failed: the status says so, and the record the crawl
// and the tools report from keeps it. Any thread.
void TellResultSaveFailed(App& app, const Text& file, uint64_t contentId, bool held = false) {
  app.state.resultSaves.Failed(file, contentId);
  app.view.SetStatus(ResultSaveFailed(file, held));
}

Saver::Report ResultSaveReport(App& app, const Text& file) {
  return [&app, file](const Saver::Outcome& saved) {
    if (!saved.ok) {
      app.state.resultSaves.Failed(file, saved.contentId);
      app.view.SetStatus(WithOtherKept(file, saved, ResultSaveFailed(file, saved.held)));
      return;
    }
    if (saved.whole) app.state.resultSaves.Stored(file, saved.contentId);
    if (saved.retried) {
      app.view.SetStatus(WithOtherKept(file, saved, SavedAfterAll(file)));
    } else if (!saved.otherKept.empty()) {
      app.view.SetStatus(WithOtherKept(file, saved, Gbk("  当前状态： 括展关键词 已经保存")));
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

Text WithOtherKept(const Text& file, const Saver::Outcome& saved, const Text& status) {
  if (saved.otherKept.empty()) return status;
  const Text lead = Gbk("  当前状态： ");
  const Text rest = status.starts_with(lead) ? status.substr(lead.size()) : status;
  return lead + file + Gbk(" 被其他程序改过，改过的版本另存为 ") + saved.otherKept + Gbk("；") +
         rest;
}

Text SavedAfterAll(const Text& file) {
  return Gbk("  当前状态： ") + file + Gbk(" 现在可以写入了，修改已经保存！");
}

void SelectCategory(App& app, int n) {
  if (n < 1 || n > kCategories) return;
  app.state.seedPath = FileName("data\\zz-" + NumberToText(n) + ".txt");
  app.state.resultPath = FileName("data\\jg-" + NumberToText(n) + ".txt");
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
}

void SaveSeedText(App& app, const BoxChange& change) {
  AppState& state = app.state;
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
    Text status;
    if (!saved.ok) {
      status = SeedSaveFailed(file, saved.held);
    } else if (saved.retried) {
      status = SavedAfterAll(file);
    } else {
      status = Gbk("  当前状态： 更新并保存了 种子关键词！");
    }
    app.view.SetStatus(WithOtherKept(file, saved, status));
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
