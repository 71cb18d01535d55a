#include "ui/text_box.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "ui/box_codec.h"

namespace kw {

namespace {

// Whether the last byte stands alone and could join with a byte appended after it: a lead byte at
// the very end, or a CR that no lead byte carries. Scans as the text rules do.
bool EndsOpen(std::string_view text) {
  size_t i = 0, last = 0;
  const size_t n = text.size();
  while (i < n) {
    last = i;
    if (IsLeadByte(text[i]) || (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
      i += 2;
    } else {
      i += 1;
    }
  }
  return n > 0 && last == n - 1 && (IsLeadByte(text[last]) || text[last] == '\r');
}

}  // namespace

class TextBox::Programmatic {
 public:
  explicit Programmatic(TextBox& box) : box_(box) { ++box_.programmatic_; }
  ~Programmatic() { --box_.programmatic_; }
  Programmatic(const Programmatic&) = delete;
  Programmatic& operator=(const Programmatic&) = delete;

 private:
  TextBox& box_;
};

TextBox::TextBox(QWidget* parent) : QPlainTextEdit(parent), mirror_(std::make_shared<Text>()) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTabChangesFocus(true);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Black on white; the selection is hidden while the box doesn't have the focus.
  QPalette look = palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    look.setColor(group, QPalette::Text, Qt::black);
    look.setColor(group, QPalette::Base, Qt::white);
  }
  look.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  look.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  setPalette(look);

  showTimer_.setSingleShot(true);
  showTimer_.setInterval(kShowDelayMs);
  connect(&showTimer_, &QTimer::timeout, this, &TextBox::ShowChunk);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (programmatic_ == 0) UserChanged();
  });
}

const Text& TextBox::Bytes() {
  Sync();
  return *mirror_;
}

std::shared_ptr<const Text> TextBox::SharedBytes() {
  Sync();
  return mirror_;
}

Text& TextBox::Mirror() {
  if (mirror_.use_count() > 1) {
    mirror_ = std::make_shared<Text>(*mirror_);
  } else {
    // The last reader has let go: what it did with the bytes happened before.
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *mirror_;
}

void TextBox::SetBytes(const Text& text) {
  {
    Programmatic quiet(*this);
    pending_.clear();
    pendingShown_ = 0;
    showTimer_.stop();
    if (document()->blockCount() > kLongDocument) DropDocument();
    setPlainText(DecodeForBox(text, LineBreaks::Shown, &tailOpen_));
    if (mirror_.use_count() > 1) {
      mirror_ = std::make_shared<Text>(text);
    } else {
      Mirror() = text;
    }
    stale_ = false;
  }
  emit changed(BoxChange{BoxChange::Kind::Replaced, {}, mirror_->size()});
}

// Emptying a document of many lines takes the window's thread long (a tenth of a second for two
// million): the box gets a new empty document instead, set up as the old one was, and the old one
// is freed on a thread of its own, no longer tied to the window's.
void TextBox::DropDocument() {
  QTextDocument* old = document();
  auto* fresh = new QTextDocument(this);
  fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
  fresh->setDefaultFont(old->defaultFont());
  fresh->setDefaultTextOption(old->defaultTextOption());
  fresh->setDocumentMargin(old->documentMargin());
  fresh->setUndoRedoEnabled(old->isUndoRedoEnabled());
  old->setParent(nullptr);  // so that the widget does not delete it here
  setDocument(fresh);
  old->disconnect();
  old->documentLayout()->disconnect();
  old->moveToThread(nullptr);
  try {
    std::thread([old] {
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);  // the window's thread first
      delete old;
    }).detach();
  } catch (const std::system_error&) {
    delete old;
  }
}

void TextBox::AppendBytes(const Text& text) {
  if (text.empty()) return;
  Sync();
  if (!showing_) {
    Mirror() += text;
    emit changed(BoxChange{BoxChange::Kind::Appended, text, mirror_->size()});
    return;
  }
  if (tailOpen_) {
    // The last byte joins the new ones: show the joined character(s) instead.
    DropLastShown();
    Text joined(1, mirror_->back());
    joined += text;
    DecodeForBox(joined, pending_, LineBreaks::Shown, &tailOpen_);
  } else {
    DecodeForBox(text, pending_, LineBreaks::Shown, &tailOpen_);
  }
  Mirror() += text;
  if (!showTimer_.isActive()) showTimer_.start(kShowDelayMs);
  emit changed(BoxChange{BoxChange::Kind::Appended, text, mirror_->size()});
}

void TextBox::ShowPending() {
  showTimer_.stop();
  ShowUpTo(pending_.size());
}

void TextBox::StopShowing() {
  showing_ = false;
  showTimer_.stop();
}

void TextBox::ShowChunk() {
  qsizetype end = std::min(pending_.size(), pendingShown_ + kShowChunk);
  if (end < pending_.size() && pending_[end - 1].isHighSurrogate()) ++end;
  ShowUpTo(end);
  if (HasPending()) showTimer_.start(0);
}

// Inserts the pending characters up to end into the widget.
void TextBox::ShowUpTo(qsizetype end) {
  if (end <= pendingShown_) return;
  Programmatic quiet(*this);
  QTextDocument* doc = document();
  // Appends are not the user's edits: they don't go on the undo stack.
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(pendingShown_ == 0 && end == pending_.size()
                        ? pending_
                        : pending_.mid(pendingShown_, end - pendingShown_));
  doc->setUndoRedoEnabled(true);
  pendingShown_ = end;
  if (pendingShown_ == pending_.size()) {
    pending_.clear();
    pendingShown_ = 0;
  } else if (pendingShown_ > pending_.size() / 2) {
    pending_.remove(0, pendingShown_);  // what is shown goes, at most as often as the rest doubles
    pendingShown_ = 0;
  }
  setTextCursor(cursor);
  ensureCursorVisible();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool TextBox::event(QEvent* event) {
  if (IsUserInput(event)) ShowPending();
  return QPlainTextEdit::event(event);
}

bool TextBox::viewportEvent(QEvent* event) {
  if (IsUserInput(event)) ShowPending();
  return QPlainTextEdit::viewportEvent(event);
}

void TextBox::mousePressEvent(QMouseEvent* event) {
  QPlainTextEdit::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) emit leftPressed();
}

void TextBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit doubleClicked();
}

bool TextBox::IsUserInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

void TextBox::UserChanged() {
  stale_ = true;
  Sync();
  emit changed(BoxChange{BoxChange::Kind::Replaced, {}, mirror_->size()});
}

void TextBox::Sync() {
  if (!stale_) return;
  Text bytes;
  EncodeFromBox(document()->toRawText(), bytes);
  EncodeFromBox(QStringView(pending_).mid(pendingShown_), bytes);
  if (mirror_.use_count() > 1) {
    mirror_ = std::make_shared<Text>(std::move(bytes));
  } else {
    Mirror() = std::move(bytes);
  }
  stale_ = false;
  // What the user left at the end shows as one character per byte only in the usual case; in
  // any other the next append simply follows it.
  tailOpen_ = EndsOpen(*mirror_) && LastShownIsByte(mirror_->back());
}

bool TextBox::LastShownIsByte(char byte) const {
  QString last;
  if (HasPending()) {
    last = pending_.right(
        pending_.size() - pendingShown_ >= 2 && pending_.back().isLowSurrogate() ? 2 : 1);
  } else {
    // The document's last position is its closing paragraph separator.
    const QTextDocument* doc = document();
    const int end = doc->characterCount() - 1;
    if (end < 1) return false;
    last = doc->characterAt(end - 1);
    if (last[0].isLowSurrogate() && end >= 2) last.prepend(doc->characterAt(end - 2));
  }
  return EncodeFromBox(last) == Text(1, byte);
}

void TextBox::DropLastShown() {
  if (HasPending()) {
    pending_.chop(pending_.size() - pendingShown_ >= 2 && pending_.back().isLowSurrogate() ? 2 : 1);
    return;
  }
  Programmatic quiet(*this);
  QTextDocument* doc = document();
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  doc->setUndoRedoEnabled(true);
}

}  // namespace kw
