// A multi-line edit box that holds GBK bytes: the seed box, the result box and the settings box.
//
// The box keeps its bytes in a mirror that its own operations update, so reading the box costs no
// conversion; only after the user has edited it is the mirror made again from what the box shows
// (box_codec.h). Appends are shown in batches: the bytes and the change reaction take effect at
// once, the widget receives the pending text a moment later in one insertion, so a burst of
// appends lays out and paints once; a long pending text goes in in pieces, the event loop running
// between them. Pending text is shown before any input of the user is handled, so an edit never
// lands between appends.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <memory>

#include "core/main_view.h"
#include "core/text.h"

namespace kw {

class TextBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TextBox(QWidget* parent = nullptr);

  // The bytes the box holds now.
  const Text& Bytes();
  // The same, shared: the box never changes these bytes while anyone holds them (a change then
  // works on a copy), so another thread may read them.
  std::shared_ptr<const Text> SharedBytes();
  // Replaces the whole text and raises changed once, also for the same text.
  void SetBytes(const Text& text);
  // Adds the text at the end (the caret goes there and the end is scrolled into view) and raises
  // changed once as an append. An empty text changes nothing and raises nothing.
  void AppendBytes(const Text& text);
  // Puts pending appends into the widget now.
  void ShowPending();
  // From now on appends change the bytes (and raise changed) but no longer reach the widget: for
  // the end of the process, when the window is gone.
  void StopShowing();

  // How long appends may wait before they are shown.
  static constexpr int kShowDelayMs = 30;
  // The most characters one insertion of pending text takes (about 2,000 lines of keywords); the
  // rest follows once the event loop has run.
  static constexpr qsizetype kShowChunk = 32 * 1024;
  // Lines from which a whole-text change frees the old text away from the window's thread.
  static constexpr int kLongDocument = 50000;

 signals:
  // Every change of the text, the user's and the system's, once each, on the window's thread.
  void changed(const kw::BoxChange& change);
  void leftPressed();
  void doubleClicked();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class Programmatic;  // marks the widget changes the box makes itself
  void UserChanged();
  void DropDocument();
  void ShowUpTo(qsizetype end);
  void ShowChunk();
  bool HasPending() const { return pendingShown_ < pending_.size(); }
  void Sync();
  void DropLastShown();
  bool LastShownIsByte(char byte) const;
  static bool IsUserInput(const QEvent* event);

  // The mirror for a change: the bytes alone, copied first if SharedBytes handed them out.
  Text& Mirror();

  std::shared_ptr<Text> mirror_;  // the bytes of the box; stale while stale_ is set
  bool stale_ = false;            // the user edited the widget since the mirror was made
  QString pending_;  // appended characters; those before pendingShown_ are in the widget
  qsizetype pendingShown_ = 0;
  bool showing_ = true;
  bool tailOpen_ = false;  // the last byte may join with the next appended byte
  int programmatic_ = 0;
  QTimer showTimer_;
};

}  // namespace kw
