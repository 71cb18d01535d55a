// Test support for the windows: the whole tool set up in a temporary folder, workers a test can
// wait for, and a hand that answers message boxes.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/box_model.h"
#include "testing/gate.h"
#include "testing/temp_dir.h"
#include "testing/worker_tracker.h"
#include "text/text.h"
#include "ui/main_window.h"
#include "ui/qt_main_view.h"

class QWidget;

namespace kw {

// A settings file of lines: depth, delay, a reserved line and captions "c1" .. "c20" unless
// given, each line followed by CR LF.
Text SettingsText(const Text& depth = "2", const Text& delay = "1000",
                  const std::vector<Text>& captions = {});

// The tool in a temporary folder: data/ with the files prepare wrote, the working directory
// there, the view, the state and the main window (StartUp has run). Not shown unless asked.
class Tool {
 public:
  explicit Tool(const std::function<void(const std::string& dataDir)>& prepare = {});
  ~Tool();

  MainWindow& window() { return *window_; }
  QtMainView& view() { return *view_; }
  App& app() { return *app_; }
  WorkerTracker& workers() { return workers_; }
  // Serves the window's thread until every worker started so far (and those they started) has
  // ended; false on time-out.
  bool WaitForWorkers(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Serves the window's thread until the saver has made every save asked for; false on time-out.
  bool WaitForSaves(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Serves the window's thread until the category whose files are being read is shown; false on
  // time-out.
  bool WaitForCategory(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Every worker started from now on waits at the gate before it runs (a category's read among
  // them), until the gate opens.
  void HoldWorkers(Gate& gate);
  // The path of data/<name>, and its bytes once every save asked for is made.
  std::string DataPath(const std::string& name) const;
  std::string DataBytes(const std::string& name);
  // Shows the window and waits until it is exposed.
  void Show();

  template <typename T = QWidget>
  T* Control(const char* name) {
    return window_->Control<T>(name);
  }
  // A left click in the middle of the control that comes as the user's would, through the window
  // system, so that a modal window blocks it.
  void ClickAsUser(const char* control);
  // The status line's text as the logic wrote it.
  Text Status();

 private:
  TempDir dir_;
  std::unique_ptr<ScopedWorkingDir> cwd_;
  WorkerTracker workers_;
  std::unique_ptr<QtMainView> view_;
  std::unique_ptr<App> app_;
  std::unique_ptr<MainWindow> window_;
};

// Watches for message boxes while it lives: each one shown is recorded and closed with the
// given answer once it has been up for holdMs.
class MessageHand : public QObject {
 public:
  struct Seen {
    QString text, title;
    bool modal = false;
  };
  explicit MessageHand(QMessageBox::StandardButton press, int holdMs = 0);
  std::vector<Seen> seen() const { return seen_; }
  // Serves the event loop until count boxes were seen; false on time-out.
  bool WaitFor(size_t count, int timeoutMs = 10000);
  void SetPress(QMessageBox::StandardButton press) { press_ = press; }
  // Leaves boxes open (recorded, not answered) until Release.
  void Hold() { holding_ = true; }
  void Release() { holding_ = false; }

 private:
  void Look();
  QMessageBox::StandardButton press_;
  int holdMs_;
  bool holding_ = false;
  QTimer timer_;
  QElapsedTimer clock_;
  std::vector<Seen> seen_;
  struct Known {
    QPointer<QMessageBox> box;
    qint64 since;
  };
  std::vector<Known> known_;
};

class KeywordBox;

// Sees every change a box's model shows while it lives, right after the bytes changed and before
// the change reaction runs; the box goes on showing them.
class ChangeSpy : public BoxDisplay {
 public:
  ChangeSpy(KeywordBox& box, std::function<void(const BoxChange&)> seen);
  ~ChangeSpy() override;
  ChangeSpy(const ChangeSpy&) = delete;
  ChangeSpy& operator=(const ChangeSpy&) = delete;
  void ShowReplaced(const Text& bytes) override;
  void ShowAppended(const Text& bytes, size_t before) override;

 private:
  KeywordBox& box_;
  std::function<void(const BoxChange&)> seen_;
};

// The open message boxes, newest last.
std::vector<QMessageBox*> OpenMessageBoxes();

}  // namespace kw
