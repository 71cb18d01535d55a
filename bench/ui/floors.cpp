// The floors the boxes are measured against: a bare text widget handed the same text, each in a
// process of its own. The file is read and decoded from GBK before the clock starts; the clock
// runs from creating the widget, as the tool's runs from creating its window, until the widget
// has painted its text. The bare QsciScintilla then also takes a few
// keystrokes in its middle line, for scale.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <cstdio>
#include <vector>

#include "bench/ui/bench_support.h"

namespace kw::bench {

namespace {

bool ReadDecoded(const char* file, QString& text) {
  QFile in(QString::fromLocal8Bit(file));
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = in.readAll();
  QStringDecoder decoder("GBK");
  text = decoder.decode(bytes);
  return true;
}

// The size of the window's result box.
constexpr int kWidth = 218, kHeight = 421;

}  // namespace

int BareScintillaChild(int argc, char** argv, const char* file) {
  QApplication application(argc, argv);
  QString text;
  if (!ReadDecoded(file, text)) return 1;
  const auto start = Clock::now();
  QsciScintilla edit;
  edit.setUtf8(true);
  edit.resize(kWidth, kHeight);
  PaintSeen painted(edit.viewport());
  edit.setText(text);
  edit.show();
  Serve([&] { return painted.seen(); }, 60);
  const double seconds = Since(start);
  std::printf("startup_s %.4f\npeak_mb %.1f\nlines %d\n", seconds, PeakMb(), edit.lines());
  std::fflush(stdout);
  // For scale: what a keystroke in the middle line costs the widget itself, until repainted.
  edit.setCursorPosition(edit.lines() / 2, 0);
  std::vector<double> keys;
  for (int i = 0; i < 5; ++i) {
    const auto typed = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&edit, &press);
    edit.viewport()->repaint();
    keys.push_back(Since(typed));
  }
  std::printf("key_shown_s %.6f\n", Median(keys));
  return painted.seen() ? 0 : 1;
}

int BarePlainTextChild(int argc, char** argv, const char* file) {
  QApplication application(argc, argv);
  QString text;
  if (!ReadDecoded(file, text)) return 1;
  const auto start = Clock::now();
  QPlainTextEdit edit;
  edit.resize(kWidth, kHeight);
  PaintSeen painted(edit.viewport());
  edit.setPlainText(text);
  edit.show();
  Serve([&] { return painted.seen(); }, 60);
  const double seconds = Since(start);
  std::printf("startup_s %.4f\npeak_mb %.1f\nblocks %d\n", seconds, PeakMb(), edit.blockCount());
  return painted.seen() ? 0 : 1;
}

}  // namespace kw::bench
