// The settings window: the settings file as raw text, written at every change, and a check when
// the window closes. The window shows and edits; what is read, written and said at closing is
// the settings file's own (SettingsEditor, core/settings.h).
#pragma once

#include <QDialog>

#include "core/app_state.h"
#include "core/box_model.h"
#include "core/settings.h"

namespace kw {

class KeywordBox;

class SettingsWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kOuterWidth = 200;
  static constexpr int kOuterHeight = 437;
  static constexpr int kTipDurationMs = 3000;

  // Creates the window over owner and fills the box from the settings file.
  SettingsWindow(App& app, QWidget* owner);

  // Every way of closing (the close button, the system menu, Alt+F4, Esc) comes here: once the
  // saves asked for are made, the closing check runs, then the window closes whatever the answer.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // How often the closing looks whether the saves are made.
  static constexpr int kSavesPollMs = 2;

  void FinishClosing();

  App& app_;
  SettingsEditor editor_;
  BoxModel model_;  // the box's bytes
  KeywordBox* box_ = nullptr;
  bool opening_ = false;  // the box is being filled from the file
  bool closing_ = false;
};

// Shows the settings window modally over owner; returns when it has been closed.
void OpenSettingsWindow(App& app, QWidget* owner);

}  // namespace kw
