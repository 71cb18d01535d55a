#include "ui/platform.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFont>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <memory>

#include "ui/box_codec.h"

namespace kw {

namespace {

const char* const kTipDurationProperty = "kwTipDurationMs";

// The platform's style with the tool's tip delay, combo arrows and radio button click areas.
class ToolStyle : public QProxyStyle {
 public:
  ToolStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return kTipShowDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
  // A category button takes a click anywhere on its whole area, not only on its circle and
  // caption: a short caption leaves the rest of the button as much a part of it.
  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget) const override {
    if (element == SE_RadioButtonClickRect) return option->rect;
    return QProxyStyle::subElementRect(element, option, widget);
  }
  // The combo boxes are 49 pixels wide: a narrow arrow leaves room for "9000" in the field.
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    if (control == CC_ComboBox && (part == SC_ComboBoxArrow || part == SC_ComboBoxEditField)) {
      const QRect box = option->rect;
      const int arrow = 13;
      if (part == SC_ComboBoxArrow) {
        return visualRect(option->direction, box,
                          QRect(box.right() - arrow, box.top() + 1, arrow, box.height() - 2));
      }
      return visualRect(
          option->direction, box,
          QRect(box.left() + 3, box.top() + 2, box.width() - arrow - 5, box.height() - 4));
    }
    return QProxyStyle::subControlRect(control, option, part, widget);
  }
};

QString Shown(const Text& text) {
  return DecodeForMessage(text);
}

}  // namespace

void ApplyLook(QApplication& app) {
  // "宋体" is the Song face of the Chinese desktop; the Ming faces of AR PL UMing are its kin.
  QFont::insertSubstitutions(
      QString::fromUtf8("宋体"),
      {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
       QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback")});
  app.setStyle(new ToolStyle);
  QFont ui;
  ui.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback"),
                  QStringLiteral("AR PL UMing CN")});
  ui.setPixelSize(12);
  app.setFont(ui);
}

QFont SongFont() {
  QFont song(QString::fromUtf8("宋体"));
  song.setPixelSize(12);
  song.setWeight(QFont::Normal);
  // Drawn as the Song face is drawn at this size on the Chinese desktop: in whole black pixels
  // (the face's own bitmaps where it has them) rather than smoothed to grey strokes one pixel
  // thin, which read as a disabled button.
  song.setStyleStrategy(QFont::NoAntialias);
  song.setHintingPreference(QFont::PreferFullHinting);
  return song;
}

void SetTipDuration(QWidget* window, int hideAfterMs) {
  window->setProperty(kTipDurationProperty, hideAfterMs);
}

void AttachTip(QWidget* window, QWidget* control, const Text& text) {
  // A plain-text tip keeps its line breaks.
  control->setToolTip(Shown(text));
  const QVariant duration = window->property(kTipDurationProperty);
  control->setToolTipDuration(duration.isValid() ? duration.toInt() : -1);
}

QMessageBox* MakeMessageBox(const Text& text, const Text& title, Buttons buttons) {
  const bool yesNoCancel = buttons == Buttons::YesNoCancel;
  auto* box = new QMessageBox(
      QMessageBox::NoIcon, DecodeForBox(title, LineBreaks::StandIns), Shown(text),
      yesNoCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);
  if (yesNoCancel) {
    box->button(QMessageBox::Yes)->setText(QString::fromUtf8("是(&Y)"));
    box->button(QMessageBox::No)->setText(QString::fromUtf8("否(&N)"));
    box->button(QMessageBox::Cancel)->setText(QString::fromUtf8("取消"));
    box->setEscapeButton(QMessageBox::Cancel);
  } else {
    box->button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
    box->setEscapeButton(QMessageBox::Ok);
  }
  return box;
}

Answer AnswerOf(const QMessageBox& box, Buttons buttons) {
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Cancel:
      return Answer::Cancel;
    case QMessageBox::Ok:
      return Answer::Ok;
    default:
      return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::Ok;
  }
}

Answer ShowModalMessage(const Text& text, const Text& title, Buttons buttons) {
  std::unique_ptr<QMessageBox> box(MakeMessageBox(text, title, buttons));
  box->setWindowModality(Qt::ApplicationModal);
  box->exec();
  return AnswerOf(*box, buttons);
}

void FitAndCentre(QWidget* window, QSize outer, QSize minClient) {
  const QSize frame = window->frameGeometry().size() - window->geometry().size();
  window->setFixedSize((outer - frame).expandedTo(minClient));
  if (QScreen* screen = window->screen()) {
    QRect placed = window->frameGeometry();
    placed.setSize(window->size() + frame);
    placed.moveCenter(screen->availableGeometry().center());
    window->move(placed.topLeft());
  }
}

void FitAndCentreOnShow(QWidget* window, QSize outer, QSize minClient) {
  FitAndCentre(window, outer, minClient);
  QTimer::singleShot(0, window, [=] { FitAndCentre(window, outer, minClient); });
}

bool CopyToClipboard(const Text& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  const QString shown = Shown(text);
  clipboard->setText(shown, QClipboard::Clipboard);
  return clipboard->text(QClipboard::Clipboard) == shown;
}

void OpenInBrowser(const QUrl& address) {
  QDesktopServices::openUrl(address);
}

}  // namespace kw
