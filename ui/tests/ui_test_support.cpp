/*
 * Builds the shared fixtures for the UI tests. SettingsText makes the default settings bytes. Tool
 * fills a data directory and switches into it before it builds the view, the app (with its worker
 * starter and saver thread) and the main window. Its wait helpers pump Qt events until saves,
 * workers or a category read finish. MessageHand polls every 5 ms for visible message boxes,
 * records each one once and answers it. ChangeSpy sits between a KeywordBox's model and the box
 * and reports each change it forwards.
 */
#include "ui/tests/ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "ui/box_codec.h"
#include "ui/keyword_box.h"
#include "ui/platform.h"

namespace kw {

Text SettingsText(const Text& depth, const Text& delay, const std::vector<Text>& captions) {
  Text text = depth + "\r\n" + delay + "\r\n" + "reserved\r\n";
  for (int n = 1; n <= 20; ++n) {
    text += static_cast<size_t>(n) <= captions.size() ? captions[n - 1] : "c" + std::to_string(n);
    text += "\r\n";
  }
  return text;
}

// --- Tool ---

Tool::Tool(const std::function<void(const std::string&)>& prepare) {
  // The static initializer runs ApplyLook once per process, however many Tools are made.
  static const bool looked = [] {
    ApplyLook(*qApp);
    return true;
  }();
  (void)looked;
  const std::string data = dir_ / "data";
  std::filesystem::create_directory(data);
  // A prepare callback replaces the default file, so a test can write other bytes or no file at
  // all.
  if (prepare) {
    prepare(data);
  } else {
    WriteBytes(data + "/vexlo.txt", SettingsText());
  }
  // The working directory changes only after the data directory is filled, and before the app is
  // created.
  cwd_ = std::make_unique<ScopedWorkingDir>(dir_.path());
  view_ = std::make_unique<QtMainView>();
  app_ = std::make_unique<App>(*view_);
  app_->startWorker = workers_.Starter();
  app_->engineHost = "127.0.0.1:9";  // nothing listens there: a request fails at once
  // Saves are made beside the window's thread, as in the tool.
  app_->saver.StartThread();
  window_ = std::make_unique<MainWindow>(*app_, *view_);
}

Tool::~Tool() {
  // Any box still open is answered first, so nothing below waits on it.
  for (QMessageBox* box : OpenMessageBoxes()) box->done(QMessageBox::Ok);
  WaitForWorkers();
  // A save's report may still call the window: served here, before anything goes.
  WaitForSaves();
  window_.reset();
}

// Each pass pumps events for up to 5 ms and sleeps 1 ms, so events the saver thread posts get
// delivered. It returns false once the timeout passes with the saver still busy.
bool Tool::WaitForSaves(std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  while (!app_->saver.Idle()) {
    if (clock.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool Tool::WaitForWorkers(std::chrono::milliseconds timeout) {
  return workers_.WaitAll(timeout, [] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

bool Tool::WaitForCategory(std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  while (app_->state.reading) {
    if (clock.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Tool::HoldWorkers(Gate& gate) {
  // Wraps the current starter so each new worker blocks on gate before it runs. The gate is
  // captured by reference and must outlive those workers.
  app_->startWorker = [&gate, start = workers_.Starter()](std::function<void()> fn) {
    return start([&gate, fn = std::move(fn)] {
      gate.Wait();
      fn();
    });
  };
}

std::string Tool::DataPath(const std::string& name) const {
  return dir_ / ("data/" + name);
}

// Pending saves finish first, so the bytes read include the latest edit.
std::string Tool::DataBytes(const std::string& name) {
  WaitForSaves();
  return ReadBytes(DataPath(name));
}

void Tool::Show() {
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void Tool::ClickAsUser(const char* control) {
  QWidget* target = Control(control);
  QVERIFY2(target, control);
  // The click goes through the window handle at the control's centre, mapped into window
  // coordinates, so it passes through normal input delivery, where a modal window can block it.
  QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                    target->mapTo(window_.get(), target->rect().center()));
}

Text Tool::Status() {
  return EncodeFromBox(Control<QLineEdit>("当前状态")->text());
}

// --- Message boxes ---

std::vector<QMessageBox*> OpenMessageBoxes() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
      boxes.push_back(box);
    }
  }
  return boxes;
}

MessageHand::MessageHand(QMessageBox::StandardButton press, int holdMs)
    : press_(press), holdMs_(holdMs) {
  clock_.start();
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &MessageHand::Look);
  timer_.start();
}

// seen_ records each box once, on first sighting, with its modality. known_ keeps when it was
// first seen.
void MessageHand::Look() {
  for (QMessageBox* box : OpenMessageBoxes()) {
    auto known =
        std::find_if(known_.begin(), known_.end(), [box](const Known& k) { return k.box == box; });
    if (known == known_.end()) {
      seen_.push_back({box->text(), box->windowTitle(), box->windowModality() != Qt::NonModal});
      known_.push_back({box, clock_.elapsed()});
      known = known_.end() - 1;
    }
    // A box stays open while holding_ is set or until holdMs_ has passed since first sighting.
    // After that press_ is clicked, or the box is closed with Cancel if it lacks that button.
    if (holding_ || clock_.elapsed() - known->since < holdMs_) continue;
    if (QAbstractButton* button = box->button(press_)) {
      button->click();
    } else {
      box->done(QMessageBox::Cancel);
    }
  }
}

bool MessageHand::WaitFor(size_t count, int timeoutMs) {
  return QTest::qWaitFor([&] { return seen_.size() >= count; }, timeoutMs);
}

ChangeSpy::ChangeSpy(KeywordBox& box, std::function<void(const BoxChange&)> seen)
    : box_(box), seen_(std::move(seen)) {
  // The spy becomes the model's display until its destructor hands display back to the box.
  box_.model().SetDisplay(this);
}

ChangeSpy::~ChangeSpy() {
  box_.model().SetDisplay(&box_);
}

// The box is updated first, then the change is reported with the model's current content and
// version.
void ChangeSpy::ShowReplaced(const Text& bytes) {
  box_.ShowReplaced(bytes);
  seen_(BoxChange{BoxChange::Kind::Replaced,
                  {},
                  bytes.size(),
                  box_.model().content(),
                  box_.model().content()->version()});
}

void ChangeSpy::ShowAppended(const Text& bytes, size_t before) {
  box_.ShowAppended(bytes, before);
  // Only the bytes from before onward are reported: with before 3 and bytes "abcXY", the piece is
  // "XY".
  seen_(BoxChange{BoxChange::Kind::Appended, std::string_view(bytes).substr(before), bytes.size(),
                  box_.model().content(), box_.model().content()->version()});
}

}  // namespace kw
