#include "ui/qt_main_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

#include "core/app_state.h"
#include "ui/box_codec.h"
#include "ui/keyword_box.h"
#include "ui/platform.h"

namespace kw {

namespace {

QString OneLine(const Text& text) {
  return DecodeForMessage(text, LineBreaks::StandIns);
}

}  // namespace

void QtMainView::Attach(const ViewControls& controls) {
  controls_ = controls;
  thread_.SetAppendSink([this](const Text& bytes) {
    if (!hold_ || !hold_(bytes)) resultModel_.Append(bytes);
  });
}

void QtMainView::WindowClosed() {
  closed_ = true;
  thread_.Close();
  if (controls_.resultBox) controls_.resultBox->StopShowing();
  resultModel_.SetDisplay(nullptr);
}

// The window's thread hands out the box's bytes as they are and the caller copies them: however
// long the box, a worker's read costs the window no time.
Text QtMainView::SeedText() {
  const auto bytes = thread_.Run([this] { return seedModel_.Share(); });
  return bytes ? *bytes : Text{};
}

void QtMainView::SetSeedText(Text text) {
  thread_.Run([&] { seedModel_.Set(std::move(text)); });
}

Text QtMainView::ResultText() {
  const auto bytes = thread_.Run([this] { return resultModel_.Share(); });
  return bytes ? *bytes : Text{};
}

void QtMainView::SetResultText(Text text) {
  thread_.Run([&] { resultModel_.Set(std::move(text)); });
}

void QtMainView::AppendResultText(const Text& text) {
  thread_.Append(text, LastingRuns::CallerIsLasting());
}

void QtMainView::SetStatus(const Text& text) {
  thread_.Run([&] {
    controls_.status->setText(OneLine(text));
    controls_.status->setCursorPosition(0);  // a long text shows its beginning
  });
}

void QtMainView::AppendStatus(const Text& text) {
  thread_.Run([&] {
    QLineEdit* status = controls_.status;
    status->setText(status->text() + OneLine(text));
    status->end(false);  // the caret at the end, scrolled into view
  });
}

void QtMainView::SetDepthText(const Text& text) {
  thread_.Run([&] { controls_.depth->setEditText(OneLine(text)); });
}

void QtMainView::SetDelayText(const Text& text) {
  thread_.Run([&] { controls_.delay->setEditText(OneLine(text)); });
}

void QtMainView::SetCategoryCaption(int n, const Text& text) {
  if (n < 1 || n > static_cast<int>(controls_.categories.size())) return;
  thread_.Run([&] {
    // An '&' in a caption is a character, not a shortcut mark.
    controls_.categories[n - 1]->setText(OneLine(text).replace(QChar('&'), QStringLiteral("&&")));
  });
}

Answer QtMainView::ShowMessage(const Text& text, const Text& title, Buttons buttons) {
  const bool fromWorker = !thread_.OnWindowThread();
  Answer answer = buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::Ok;
  thread_.Call([&](const WindowThread::Finish& finish) {
    if (closed_) {
      finish();  // nobody would see the box
      return;
    }
    if (!fromWorker) {
      answer = ShowModalMessage(text, title, buttons);
      finish();
      return;
    }
    QMessageBox* box = MakeMessageBox(text, title, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, finish, &answer] {
      answer = AnswerOf(*box, buttons);  // the worker is still waiting: answer is alive
      finish();
    });
    box->show();
  });
  return answer;
}

}  // namespace kw
