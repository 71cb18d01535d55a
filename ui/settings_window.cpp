#include "ui/settings_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>

#include "core/categories.h"
#include "core/gbk.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "ui/platform.h"
#include "ui/text_box.h"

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

SettingsWindow::SettingsWindow(App& app, QWidget* owner) : QDialog(owner), app_(app) {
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
  box_ = new TextBox(this);
  box_->setObjectName(QString::fromUtf8("配制编辑框"));
  box_->setGeometry(6, 88, 180, 310);
  box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FitAndCentre(this, QSize(kOuterWidth, kOuterHeight), kMinClient);

  // The created event: the tip, then the file into the box. Filling the box is a change like any
  // other, but the mere opening writes only a missing file (created with the empty text): a file
  // that is there keeps its bytes, also when it could not be read.
  connect(box_, &TextBox::changed, this, [this](const BoxChange&) { SaveSettingsText(); });
  AttachTip(this, box_, Gbk("修改后关闭自动保存\r\n\r\n千万要随意修改否则程序会出错！"));
  const ReadResult file = ReadTextFile(app_.state.settingsPath);
  fileMissing_ = file.missing;
  opening_ = true;
  box_->SetBytes(file.text);
  opening_ = false;
}

void SettingsWindow::SaveSettingsText() {
  if (opening_) {
    if (fileMissing_) WriteTextFile(app_.state.settingsPath, box_->Bytes());
    return;
  }
  lastSaveFailed_ = !WriteTextFile(app_.state.settingsPath, box_->Bytes());
}

void SettingsWindow::reject() {
  if (closing_) return;
  closing_ = true;
  // The file as it now stands on disk, not the box.
  const size_t count = CountLines(ReadTextFile(app_.state.settingsPath).text);
  if (lastSaveFailed_) {
    app_.view.ShowMessage(Gbk("配制文件保存失败！\r\n\r\n无法写入 ") +
                              DataFileName(app_.state.settingsPath) + Gbk("，最后的修改没有保存！"),
                          Gbk("配制文件保存失败！"), Buttons::Ok);
  } else if (count == static_cast<size_t>(kSettingsLines)) {
    app_.view.ShowMessage(Gbk("配制文件已经保存！\r\n\r\n重启软件即可生效！"),
                          Gbk("配制文件保存成功！"), Buttons::Ok);
  } else {
    app_.view.ShowMessage(Gbk("配制文件的 正确行数是 23 行！\r\n\r\n现在是 ") + kQuote +
                              NumberToText(static_cast<int32_t>(count)) + kQuote +
                              Gbk("行！【看一下是否有空行】\r\n\r\n如果你现在重启软件的话，将会产生"
                                  "不可预知的错误，建议您立即重设！"),
                          Gbk("配制文件的 行数不对！"), Buttons::YesNoCancel);
  }
  // Whatever the answer, the window closes.
  QDialog::reject();
  closing_ = false;
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The outer size counts the frame, which is known once the window is on the screen; a window
  // manager may tell it a moment later.
  FitAndCentre(this, QSize(kOuterWidth, kOuterHeight), kMinClient);
  QTimer::singleShot(0, this,
                     [this] { FitAndCentre(this, QSize(kOuterWidth, kOuterHeight), kMinClient); });
}

void OpenSettingsWindow(App& app, QWidget* owner) {
  SettingsWindow window(app, owner);
  window.exec();
}

}  // namespace kw
