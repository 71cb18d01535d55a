#include "core/categories.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/crawl_records.h"
#include "files/file_names.h"
#include "files/save_records.h"
#include "files/temporary_files.h"
#include "files/text_file.h"
#include "text/gbk.h"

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

// A category's two files as a load finds them: read as the saves asked for them will leave them.
struct CategoryFiles {
  ReadResult seed;
  ReadResult result;
  uint64_t resultCarried = 0;
};

// Any thread: the files of a category, stale temporary files of its folder removed first.
CategoryFiles ReadCategory(const Saver& saver, const Text& seedPath, const Text& resultPath) {
  RemoveStaleTemporaries(FolderOf(seedPath), kStaleTemporary);
  if (FolderOf(resultPath) != FolderOf(seedPath))
    RemoveStaleTemporaries(FolderOf(resultPath), kStaleTemporary);
  CategoryFiles files;
  files.seed = ReadAsSaved(saver, seedPath);
  files.result = ReadAsSaved(saver, resultPath, &files.resultCarried);
  return files;
}

// Window's thread: fills both boxes from the files read for the current category. The saves that
// filling the boxes raises write only a missing file (creating it empty), so a file keeps bytes
// the box can't show until the box is next changed, and a file that could not be read keeps
// everything. A file that can be read but not written now loads whole like any other: its saves
// are tried as usual and fail until it can be written.
// Checks the current category's record once every save asked before is made (on the saver's
// thread when it has one): when the crawl can go on, the offer is kept and added to the status
// line. A damaged record is removed without a word. The window's thread never reads the record.
void OfferToContinue(App& app) {
  const Text seedPath = app.state.seedPath;
  const Text resultPath = app.state.resultPath;
  const uint64_t ticket = app.crawlRecords.Ticket();
  app.saver.After([&app, seedPath, resultPath, ticket] {
    if (app.crawlRecords.Running()) return;
    const Text recordPath = CrawlRecordPath(resultPath);
    ReadResult record = ReadTextFile(recordPath);
    if (!record.opened) return;
    // The files as their saves left them: a write that waits to be tried again counts as made.
    const ReadResult seed = ReadAsSaved(app.saver, seedPath);
    const ReadResult result = ReadAsSaved(app.saver, resultPath);
    RecordCheck check = CheckRecord(record.text, DataFileName(resultPath), seed.text, result.text);
    record = {};
    if (check.outcome == RecordCheck::Outcome::Damaged) {
      RemoveTextFile(recordPath);
      return;
    }
    if (check.outcome != RecordCheck::Outcome::Continue) return;
    const int level = check.place.header.level;
    const int32_t line = check.place.NextLine();
    if (app.crawlRecords.Offer(ticket, resultPath, std::move(check.place))) {
      app.view.AppendStatus(ContinueOffer(level, line));
    }
  });
}

void ShowCategory(App& app, CategoryFiles files, LoadNotes notes) {
  AppState& state = app.state;
  state.loading = true;
  ReadResult& seed = files.seed;
  state.seedMissing = seed.missing;
  state.seedUnread = seed.unreadable;
  notes.Add(DataFileName(state.seedPath), seed);
  ReadResult& result = files.result;
  // The saver's copy of the longer box is made ready before the first keystroke asks for it: once
  // the window shows the boxes' text, or now.
  const bool seedLonger = seed.text.size() > result.text.size();
  state.roomPath = seedLonger ? state.seedPath : state.resultPath;
  state.roomBytes = seedLonger ? seed.text.size() : result.text.size();
  app.view.SetSeedText(std::move(seed.text));
  state.resultCarried = files.resultCarried;
  state.resultMissing = result.missing;
  state.resultUnread = result.unreadable;
  notes.Add(DataFileName(state.resultPath), result);
  app.view.SetResultText(std::move(result.text));
  state.loading = false;
  if (!app.boxesShowing || !app.boxesShowing()) BoxesShown(app);

  const Text status = notes.Status();
  if (!status.empty()) app.view.SetStatus(status);
  // An interrupted crawl of this category is offered for continuing, once its record is checked.
  OfferToContinue(app);
}

}  // namespace

// The files of a category being read on a worker, and what waits for them on the window's thread.
struct CategoryRead {
  CategoryRead(Text seed, Text result) : seedPath(std::move(seed)), resultPath(std::move(result)) {}

  const Text seedPath;
  const Text resultPath;
  std::mutex mutex;
  std::condition_variable read;
  bool done = false;    // guarded by mutex
  CategoryFiles files;  // the worker's until done
  Text held;            // the window's thread's: appends held back until the category shows
};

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

Text UnreadFilesNote(const Text& files) {
  return Gbk("读取 ") + files + Gbk(" 失败！文件保持原样，没有改动");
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
  FinishCategoryRead(app);
  Text seedPath = FileName("data\\zz-" + NumberToText(n) + ".txt");
  Text resultPath = FileName("data\\jg-" + NumberToText(n) + ".txt");
  // A crawl that goes on writing into the box of the category chosen now keeps no record of its
  // own.
  app.crawlRecords.CategoryChosen(resultPath);
  if (app.onWindowThread) {
    auto read = std::make_shared<CategoryRead>(seedPath, resultPath);
    app.state.reading = read;
    const bool started = StartWorker(app, [&app, read] {
      CategoryFiles files = ReadCategory(app.saver, read->seedPath, read->resultPath);
      {
        std::lock_guard lock(read->mutex);
        read->files = std::move(files);
        read->done = true;
      }
      read->read.notify_all();
      // Shown unless the window's thread showed it already, dropped it or opened another.
      app.onWindowThread([&app, read] {
        if (app.state.reading == read) FinishCategoryRead(app);
      });
    });
    if (started) return;
    app.state.reading.reset();  // read here then
  }
  app.state.seedPath = std::move(seedPath);
  app.state.resultPath = std::move(resultPath);
  LoadCategory(app);
}

void FinishCategoryRead(App& app) {
  const std::shared_ptr<CategoryRead> read = std::move(app.state.reading);
  app.state.reading.reset();
  if (!read) return;
  {
    std::unique_lock lock(read->mutex);
    read->read.wait(lock, [&] { return read->done; });
  }
  app.state.seedPath = read->seedPath;
  app.state.resultPath = read->resultPath;
  ShowCategory(app, std::move(read->files), {});
  if (!read->held.empty()) app.view.AppendResultText(read->held);
}

void DropCategoryRead(App& app) {
  const std::shared_ptr<CategoryRead> read = std::move(app.state.reading);
  app.state.reading.reset();
  if (read && !read->held.empty()) app.view.AppendResultText(read->held);
}

bool HoldWhileReading(App& app, const Text& bytes) {
  if (!app.state.reading) return false;
  app.state.reading->held += bytes;
  return true;
}

void BoxesShown(App& app) {
  AppState& state = app.state;
  if (state.roomPath.empty()) return;
  app.saver.Reserve(state.roomPath, state.roomBytes);
  state.roomPath.clear();
}

void LoadCategory(App& app, LoadNotes notes) {
  const AppState& state = app.state;
  ShowCategory(app, ReadCategory(app.saver, state.seedPath, state.resultPath), std::move(notes));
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
