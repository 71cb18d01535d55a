// The 20 categories, each with a seed file and a result file in the data folder. Every change of
// a box is saved to the current category's file: the saver makes the write.
#pragma once

#include <memory>
#include <vector>

#include "core/app_state.h"
#include "core/box_model.h"
#include "files/text_file.h"

namespace kw {

inline constexpr int kCategories = 20;

// The files a load found that it could not take as usual, for the status line: files that are
// there but can't be read (kept as they are), and files read whole that can't be written now
// (another program holds them, or writing is denied).
class LoadNotes {
 public:
  // The file, named as the data folder shows it, and what reading it found.
  void Add(const Text& file, const ReadResult& read);
  // "  当前状态： " and what was found ("data\jg-1.txt 被其他程序占用，暂时无法保存"); the empty
  // text when nothing was.
  Text Status() const;

 private:
  std::vector<Text> unread_, held_, readOnly_;
};

// "读取 <files> 失败！文件保持原样，没有改动": files that are there but can't be read.
Text UnreadFilesNote(const Text& files);
// status (a status line's text for a save of file) led by the note that another program's version
// of the file was kept beside it before the save, when one was (saved.otherKept).
Text WithOtherKept(const Text& file, const Saver::Outcome& saved, const Text& status);

// The status once a file whose saves failed could be written after all, by a save tried again
// ("data\jg-1.txt 现在可以写入了，修改已经保存！").
Text SavedAfterAll(const Text& file);

// Opens category n. Its files are read on a worker when app.onWindowThread is set (else, or when no
// worker can be started, before this returns) and shown on the window's thread once read; until
// then the category opened before stays the current one, its boxes and files untouched.
void SelectCategory(App& app, int n);
// Window's thread: shows the category whose files are being read, waiting for the read, so that
// an action or input of the user applies to it as it would once shown. Nothing when none is read.
void FinishCategoryRead(App& app);
// Window's thread, when the window has closed: the category being read is never shown, and no save
// writes its files; what was held back for it (HoldWhileReading) goes to the boxes as they are.
void DropCategoryRead(App& app);
// Window's thread: bytes appended to the result box while a category's files are read are held
// back and appended once it is shown, as they would have been after a load on the window's thread.
// False, holding nothing, when no read is under way.
bool HoldWhileReading(App& app, const Text& bytes);
// Window's thread: the boxes show all their text now; the saver makes the room a load left for it.
void BoxesShown(App& app);
// Fills both boxes from the current category's files. What the load finds is named on the status
// line together with `notes` (the settings file's, at start-up); a load that finds nothing leaves
// the status line as it is.
void LoadCategory(App& app, LoadNotes notes = {});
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
