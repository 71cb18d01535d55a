// The settings file (23 lines: depth, pause, a reserved line, 20 category captions), the depth
// and pause choices, and the file as the settings window edits it. This is the one place that
// reads and writes the settings file (the build's default file aside).
//
// A settings file that is there but can't be read is never written, by a choice nor by the
// settings window: nothing the tool shows holds what it holds.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "core/app_state.h"
#include "core/text_file.h"

namespace kw {

inline constexpr int kSettingsLines = 23;

// Loads depth, pause and captions from the file; returns what the read found (a file that is
// there but can't be read sets nothing and stays as it is).
ReadResult LoadSettings(App& app);

// What became of a choice written to the settings file.
struct SettingsLineSave {
  enum class Outcome {
    Saved,
    Unreadable,  // the file is there but can't be read: left as it is
    NotWritten,  // missing or read-only file, or the write failed: left as it was
    TooShort,    // the file has no such line: left as it is
  };
  Outcome outcome = Outcome::Saved;
  size_t lines = 0;  // the lines the file held when it was read
};

// Writes value as line lineNo of the settings file, keeping every other line, and reloads the
// settings. The value holds for this run also where the file could not keep it.
SettingsLineSave RewriteSettingsLine(App& app, int lineNo, int value);
// The choices of the depth and pause combos: the status says whether the file keeps them.
void ChangeDepth(App& app, int value);
void ChangeDelay(App& app, int value);

// "读取 <files> 失败！文件保持原样，没有改动": files that are there but can't be read.
Text UnreadFilesNote(const Text& files);

// The settings file delivered with the tool (GBK, CR LF, 23 lines).
Text DefaultSettingsText();

// A message box's text, title and buttons.
struct MessageText {
  Text text;
  Text title;
  Buttons buttons = Buttons::Ok;
};

// The settings file as the settings window's editor works on it: read when the window opens,
// written whole at every change of the editor, checked when the window closes.
class SettingsEditor {
 public:
  explicit SettingsEditor(Text path) : path_(std::move(path)) {}

  // Reads the file for the editor: the text to show (empty for a missing or unreadable file).
  Text Open();
  bool missing() const { return missing_; }
  bool unreadable() const { return unreadable_; }

  // The save that filling the editor at the opening raises: writes only a file that was missing,
  // created with the text shown, so that a file that is there keeps its bytes (also those after a
  // NUL, which the editor does not show).
  void SaveOpened(std::string_view shown);
  // The save of an edit: the file becomes exactly text. False when it was not written (a file
  // that could not be read at the opening is never written, a read-only file, a failed write).
  bool Save(std::string_view text);

  // What the window says when it closes: a failed last save, else a file that can't be read,
  // else the line count of the file as it now stands on disk (23 is right).
  MessageText ClosingMessage() const;

 private:
  Text path_;
  bool missing_ = false;
  bool unreadable_ = false;
  bool lastSaveFailed_ = false;
};

}  // namespace kw
