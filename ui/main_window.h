// The main window: the seed box, the result box, the depth and delay choices, the 20 categories,
// the four buttons, the help group and the status line, each control at its place and under its
// name. Its events are bound to the tool's procedures by one table (event_table.cpp).
#pragma once

#include <QString>
#include <QWidget>

#include "core/app_state.h"
#include "crawl/level_buffers.h"
#include "ui/qt_main_view.h"

class QLabel;
class QPushButton;

namespace kw {

class PressButton;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kOuterWidth = 600;
  static constexpr int kOuterHeight = 500;
  static constexpr int kTipDurationMs = 5000;

  // Creates the controls, attaches them to the view, binds the events and runs StartUp. The
  // window is then ready to be shown.
  MainWindow(App& app, QtMainView& view);

  // The control with the given object name (UTF-8), or nullptr.
  template <typename T = QWidget>
  T* Control(const char* name) const {
    return findChild<T*>(QString::fromUtf8(name), Qt::FindDirectChildrenOnly);
  }

 signals:
  // The user closed the window: the tool ends.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void BindEvents();  // the event table
  void AttachTips();
  void OpenLink(const QString& link);

  App& app_;
  QtMainView& view_;
  ViewControls controls_;  // the controls the logic reaches through the view
  // The window's other controls that have an action or a tip.
  struct OwnControls {
    PressButton* settings = nullptr;
    QPushButton* refine = nullptr;
    QPushButton* dedupe = nullptr;
    QPushButton* crawl = nullptr;
    QLabel* depthLabel = nullptr;
    QLabel* delayLabel = nullptr;
    QLabel* links = nullptr;
  } own_;
  // What the levels of the crawls started here found; lives as long as the window, which lives
  // until the process ends.
  LevelBuffers levelBuffers_;
  bool placed_ = false;  // sized and centred at the first showing
};

}  // namespace kw
