#include "ui/settings_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <atomic>
#include <memory>

#include "text/gbk.h"
#include "ui/keyword_box.h"
#include "ui/platform.h"

namespace kw {

namespace {

QLabel* Label(QWidget* parent, const char* name, const char* text, const QColor& colour, int x,
              int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette look = label->palette();
  look.setColor(QPalette::WindowText, colour);
  label->setPalette(look);
  label->setGeometry(x, y, 178, 16);
  return label;
}

const QSize kMinClient(191, 402);

}  // namespace

SettingsWindow::SettingsWindow(App& app, QWidget* owner)
    : QDialog(owner), app_(app), editor_(app.saver, app.state.settingsPath) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8("软件配置界面"));
  setWindowModality(Qt::ApplicationModal);
  SetTipDuration(this, kTipDurationMs);

  auto* group = new QGroupBox(QString::fromUtf8("分类名称设置"), this);
  group->setObjectName(QString::fromUtf8("分组框1"));
  group->setGeometry(3, 8, 188, 394);
  Label(this, "标签1", "这里共有 23 行 不能多也不能少", QColor(0, 0, 255), 6, 25);
  Label(this, "标签2", "前 3 行，不要动", QColor(128, 0, 0), 8, 42);
  Label(this, "标签3", "4 - 23行分别依次 是分类的名称", QColor(0, 0, 96), 8, 61);
  box_ = new KeywordBox(model_, this);
  box_->setObjectName(QString::fromUtf8("配制编辑框"));
  box_->setGeometry(6, 88, 180, 310);
  box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FitAndCentre(this, QSize(kOuterWidth, kOuterHeight), kMinClient);

  // The created event: the tip, then the file into the box. Filling the box is a change like any
  // other, but the mere opening writes only a missing file (created with the empty text): a file
  // that is there keeps its bytes, also when it could not be read.
  model_.SetReaction([this](const BoxChange& change) {
    if (opening_)
      editor_.SaveOpened(change.content);
    else
      editor_.Save(change.content);
  });
  AttachTip(this, box_, Gbk("修改后关闭自动保存\r\n\r\n千万要随意修改否则程序会出错！"));
  const Text text = editor_.Open();
  // A file that can't be written now is named on the main window's status line, as a load does.
  if (const Text status = editor_.OpeningStatus(); !status.empty()) app_.view.SetStatus(status);
  opening_ = true;
  model_.Set(text);
  opening_ = false;
}

// The check reads what the saves leave: it runs once every save asked for before has been made,
// while this thread goes on serving the windows and the workers' calls (a save's report may make
// one).
void SettingsWindow::reject() {
  if (closing_) return;
  closing_ = true;
  auto saved = std::make_shared<std::atomic<bool>>(false);
  app_.saver.After([saved] { saved->store(true); });
  if (saved->load()) {
    FinishClosing();
    return;
  }
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [this, poll, saved] {
    if (!saved->load()) return;
    poll->stop();
    poll->deleteLater();
    FinishClosing();
  });
  poll->start(kSavesPollMs);
}

void SettingsWindow::FinishClosing() {
  const MessageText message = editor_.ClosingMessage();
  app_.view.ShowMessage(message.text, message.title, message.buttons);
  // Whatever the answer, the window closes.
  QDialog::reject();
  closing_ = false;
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FitAndCentreOnShow(this, QSize(kOuterWidth, kOuterHeight), kMinClient);
}

void OpenSettingsWindow(App& app, QWidget* owner) {
  SettingsWindow window(app, owner);
  window.exec();
}

}  // namespace kw
