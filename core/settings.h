// The settings file (23 lines: depth, pause, a reserved line, 20 category captions), the depth
// and pause choices, and the file as the settings window edits it. This is the one place that
// reads and writes the settings file (the build's default file aside).
//
// A settings file that is there but can't be read is never written, by a choice nor by the
// settings window: nothing the tool shows holds what it holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/box_model.h"
#include "files/saver.h"
#include "files/text_file.h"

namespace kw {

inline constexpr int kSettingsLines = 23;

// Loads depth, pause and captions from the file; returns what the read found (a file that is
// there but can't be read sets nothing and stays as it is).
ReadResult LoadSettings(App& app);

// The choices of the depth and pause combos: line 1 or 2 of the settings file becomes value, every
// other line kept, and the settings are reloaded as the file will hold them. The choice holds for
// this run also where the file can't keep it. The status says so at once when the file can't take
// the line (it can't be read, it is missing or read-only, or it is too short); the saver makes the
// write, and a write that fails replaces the status by the same text with its failure.
void ChangeDepth(App& app, int value);
void ChangeDelay(App& app, int value);

// The settings file delivered with the tool (GBK, CR LF, 23 lines).
Text DefaultSettingsText();

// A message box's text, title and buttons.
struct MessageText {
  Text text;
  Text title;
  Buttons buttons = Buttons::Ok;
};

// The settings file as the settings window's editor works on it: read when the window opens,
// written whole at every change of the editor, by the saver in order with the other saves, and
// checked when the window closes.
class SettingsEditor {
 public:
  SettingsEditor(Saver& saver, Text path)
      : saver_(saver),
        path_(std::move(path)),
        lastSaveFailed_(std::make_shared<Flag>()),
        othersKept_(std::make_shared<Copies>()) {}

  // Reads the file for the editor, as the saves asked for it will leave it: the text to show
  // (empty for a missing or unreadable file).
  Text Open();
  bool missing() const { return missing_; }
  bool unreadable() const { return unreadable_; }
  // The main window's status when the file was read whole but can't be written now (another
  // program holds it, or writing is denied); else the empty text.
  Text OpeningStatus() const;

  // The save that filling the editor at the opening raises: writes only a file that was missing,
  // created with the text shown, so that a file that is there keeps its bytes (also those after a
  // NUL, which the editor does not show).
  void SaveOpened(std::shared_ptr<BoxContent> shown);
  // The save of an edit: the file is to hold exactly the editor's bytes as they are when the
  // write is made. A file that could not be read at the opening is never written (the save then
  // counts as failed at once). A file that can't be written now is tried as usual: the saver
  // tries a failed write again until it gets through.
  void Save(std::shared_ptr<BoxContent> text);

  // What the window says when it closes: a failed last save, else a file that can't be read,
  // else the line count of the file as it now stands on disk (23 is right); led by the copies of
  // the versions another program saved that the edits' saves kept beside the file. Asked once
  // every save asked for before has been made (Saver::After).
  MessageText ClosingMessage() const;

 private:
  // ClosingMessage without the copies.
  MessageText CountMessage() const;
  // Set by the saves' reports, on the saver's thread; outlives the editor for a report still due.
  using Flag = std::atomic<bool>;
  struct Copies {
    std::mutex mutex;
    std::vector<Text> names;
  };

  Saver& saver_;
  Text path_;
  bool missing_ = false;
  bool unreadable_ = false;
  bool held_ = false;
  bool readOnly_ = false;
  std::shared_ptr<Flag> lastSaveFailed_;
  std::shared_ptr<Copies> othersKept_;
};

}  // namespace kw
