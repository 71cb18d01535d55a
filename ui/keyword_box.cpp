// The box's widget as the user meets it (its look, its keys, mouse and focus) and the user's edits
// turned into exact changes of the model; how the box shows the model is keyword_box_showing.cpp.
#include "ui/keyword_box.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

#include "ui/box_codec.h"

namespace kw {

namespace {

// The bytes that characters of the widget (UTF-8) stand for. Every character stands for a fixed
// number of bytes, whatever is around it, so counts of pieces add up.
size_t ByteCount(std::string_view utf8) {
  Text bytes;
  EncodeFromBox(FromUtf8(utf8), bytes);
  return bytes.size();
}

// Where the UTF-8 character at or after i begins.
size_t CharacterStart(std::string_view utf8, size_t i) {
  while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

size_t KeywordBox::HighRunBefore(const Text& text, size_t end) {
  size_t run = 0;
  while (end > run && IsLeadByte(text[end - run - 1])) ++run;
  return run;
}

KeywordBox::KeywordBox(BoxModel& model, QWidget* parent)
    : QsciScintilla(parent), model_(model), checkpoints_{{0, 0}} {
  // Asked before the editor component's own, which Qt would otherwise find for the base class.
  static const bool accessible = [] {
    QAccessible::installFactory(KeywordBoxAccessible);
    return true;
  }();
  (void)accessible;
  SetUp();
  showTimer_.setSingleShot(true);
  connect(&showTimer_, &QTimer::timeout, this, &KeywordBox::ShowNext);
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            Modified(position, type, length);
          });
  model_.SetDisplay(this);
  ShowReplaced(model_.Bytes());
}

KeywordBox::~KeywordBox() {
  AbandonLoad();
  abandoned_.clear();  // waits for their threads
  ReleaseRetired();
  if (showing_) model_.SetDisplay(nullptr);
}

void KeywordBox::SetUp() {
  // Pasted line ends become the box's line breaks ('\n', see NewDocument).
  SendScintilla(SCI_SETPASTECONVERTENDINGS, 1);
  setAutoIndent(false);
  // Plain text: no margins, numbers or folding, no caret line, brace matching, completion or tips.
  for (int margin = 0; margin < 5; ++margin) setMarginWidth(margin, 0);
  setFolding(NoFoldStyle);
  SendScintilla(SCI_SETMARGINLEFT, 0, 2L);
  SendScintilla(SCI_SETMARGINRIGHT, 0, 2L);
  setCaretLineVisible(false);
  setBraceMatching(NoBraceMatch);
  setAutoCompletionSource(AcsNone);
  setAutoCompletionThreshold(-1);
  setCallTipsStyle(CallTipsNone);
  // Wrapped at the box's width (Wrap); the vertical bar always there.
  Wrap(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Black on white in the desktop's font.
  // Scintilla sizes its fonts in points; the desktop's font may be sized in pixels.
  QFont shown = QApplication::font();
  if (shown.pointSizeF() <= 0) {
    shown.setPointSizeF(shown.pixelSize() * 72.0 / std::max(1, logicalDpiY()));
  }
  setFont(shown);
  setColor(Qt::black);
  setPaper(Qt::white);
  const QPalette look = QApplication::palette();
  setSelectionBackgroundColor(look.color(QPalette::Active, QPalette::Highlight));
  setSelectionForegroundColor(look.color(QPalette::Active, QPalette::HighlightedText));
  // Esc belongs to the window (it closes it), Tab to the focus chain.
  SendScintilla(SCI_CLEARCMDKEY, SCK_ESCAPE);
  // The user's edits are taken as the widget announces them, before they happen. The widget is
  // not asked to announce them after they happened: its announcement of a change made counts the
  // characters from the document's start for accessibility, which costs a keystroke or an append
  // at the end of two million lines a third of a second. (What the box holds stays readable by
  // screen readers: they read it when they ask.)
  SendScintilla(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
}

void KeywordBox::DropCheckpointsAfter(long position) {
  while (checkpoints_.size() > 1 && checkpoints_.back().position > position)
    checkpoints_.pop_back();
}

// Records checkpoints inside text of the widget inserted at position (byte offset offset).
void KeywordBox::AddCheckpoints(long position, size_t offset, std::string_view utf8) {
  std::vector<Checkpoint> inside;
  size_t at = 0;
  while (utf8.size() - at > 2 * kCheckpointBytes) {
    const size_t stop = CharacterStart(utf8, at + kCheckpointBytes);
    offset += ByteCount(utf8.substr(at, stop - at));
    at = stop;
    inside.push_back({position + static_cast<long>(at), offset});
  }
  if (inside.empty()) return;
  const auto place = std::upper_bound(
      checkpoints_.begin(), checkpoints_.end(), position,
      [](long p, const Checkpoint& checkpoint) { return p < checkpoint.position; });
  checkpoints_.insert(place, inside.begin(), inside.end());
}

std::string KeywordBox::Range(long from, long to) const {
  std::string text(static_cast<size_t>(to - from) + 1, '\0');
  SendScintilla(SCI_GETTEXTRANGE, from, to, text.data());
  text.resize(static_cast<size_t>(to - from));
  return text;
}

size_t KeywordBox::OffsetOf(long position) const {
  const auto after = std::upper_bound(
      checkpoints_.begin(), checkpoints_.end(), position,
      [](long p, const Checkpoint& checkpoint) { return p < checkpoint.position; });
  const Checkpoint& before = *std::prev(after);
  if (before.position == position) return before.offset;
  return before.offset + ByteCount(Range(before.position, position));
}

// The widget announces each change of the user before it happens. A removal is taken at once,
// while the removed text is still there; an insertion once it is in (the announcement does not
// carry the text): at the next announcement, or when the event that made it has been handled.
void KeywordBox::Modified(int position, int type, int length) {
  Settle();
  if (programmatic_ > 0 || length <= 0) return;
  // Every route to a change ends a composition first (BeforeEdit); one that did not finds the
  // pre-edit text taken as typed, so that the model still holds exactly what the widget shows.
  if (composition_.length > 0) AdoptComposition();
  if (type & SC_MOD_BEFOREINSERT) {
    pendingInsertion_ = {position, length};
    // Whatever made the insertion outside an event of the box is taken on the next round.
    QTimer::singleShot(0, this, [this] { Settle(); });
  } else if (type & SC_MOD_BEFOREDELETE) {
    Apply(position, Range(position, position + length), false);
  }
}

void KeywordBox::Settle() {
  if (pendingInsertion_.length <= 0) return;
  const Insertion insertion = pendingInsertion_;
  pendingInsertion_ = {};
  Apply(insertion.position, Range(insertion.position, insertion.position + insertion.length), true);
}

// Applies one change of the user's, as the widget shows it (utf8 inserted at, or removed from,
// position), to the model as an exact edit of its bytes.
void KeywordBox::Apply(long position, std::string_view utf8, bool insertion) {
  const long length = static_cast<long>(utf8.size());
  const Text& bytes = model_.Bytes();
  const size_t at = std::min(OffsetOf(position), bytes.size());
  Text inserted;
  size_t removed = 0;
  if (insertion) {
    // Whether a lead byte before the insertion carries its first byte decides whether a 0x1A
    // there may stay: the run of such bytes before it says.
    const bool carried = HighRunBefore(bytes, at) % 2 == 1;
    Text encoded = carried ? Text("\x81") : Text();
    EncodeFromBox(FromUtf8(utf8), encoded);
    inserted = encoded.substr(carried ? 1 : 0);
  } else {
    removed = ByteCount(utf8);
  }
  // The checkpoints after the change move with the text; those in removed text go.
  const long shift = insertion ? length : -length;
  std::vector<Checkpoint> kept;
  kept.reserve(checkpoints_.size());
  for (Checkpoint& checkpoint : checkpoints_) {
    if (checkpoint.position > position) {
      if (!insertion && checkpoint.position <= position + length) continue;
      checkpoint.position += shift;
      checkpoint.offset = checkpoint.offset + inserted.size() - removed;
    }
    kept.push_back(checkpoint);
  }
  checkpoints_ = std::move(kept);
  if (insertion) AddCheckpoints(position, at, utf8);

  // A 0x1A after the change that no lead byte carries any more would end the file's text where it
  // is read: it becomes '?', as it would have been typed so.
  size_t next = std::min(at + removed, bytes.size()), sub = next;
  while (sub < bytes.size() && IsLeadByte(bytes[sub])) ++sub;
  if (sub < bytes.size() && bytes[sub] == '\x1A') {
    size_t run = (sub - next) + HighRunBefore(inserted, inserted.size());
    if (HighRunBefore(inserted, inserted.size()) == inserted.size())
      run += HighRunBefore(bytes, at);
    if (run % 2 == 0) {
      inserted.append(bytes, next, sub - next);
      inserted += '?';
      removed = sub + 1 - at;
    }
  }
  shownBytes_ += inserted.size();
  shownBytes_ -= std::min(shownBytes_, removed);
  replaceable_ = false;
  model_.Edit(at, removed, inserted);
}

bool KeywordBox::IsUserInput(const QEvent* event) {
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

bool KeywordBox::event(QEvent* event) {
  // An input method's event ends no composition: it carries the composition's next step.
  if (event->type() == QEvent::InputMethod) {
    if (beforeInput_) beforeInput_();
    ShowPending();
  } else if (IsUserInput(event)) {
    BeforeEdit();
  }
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Esc belongs to the window (its shortcut, or the dialog's own key); Tab and Backtab move
    // the focus, as in the other controls.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      event->ignore();
      return false;
    } else if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      if (event->type() == QEvent::KeyPress) {
        QWidget::focusNextPrevChild(key->key() == Qt::Key_Tab &&
                                    !(key->modifiers() & Qt::ShiftModifier));
      }
      event->accept();
      return true;
    }
  }
  const bool handled = QsciScintilla::event(event);
  Settle();
  return handled;
}

bool KeywordBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::InputMethod) {
    if (beforeInput_) beforeInput_();
    ShowPending();
  } else if (IsUserInput(event)) {
    BeforeEdit();
  }
  const bool handled = QsciScintilla::viewportEvent(event);
  Settle();
  return handled;
}

void KeywordBox::mousePressEvent(QMouseEvent* event) {
  QsciScintilla::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) emit leftPressed();
}

void KeywordBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QsciScintilla::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit doubleClicked();
}

// The selection shows only while the box has the focus.
void KeywordBox::focusInEvent(QFocusEvent* event) {
  SendScintilla(SCI_HIDESELECTION, 0);
  QsciScintilla::focusInEvent(event);
}

void KeywordBox::focusOutEvent(QFocusEvent* event) {
  // A composition ends with the focus, as in the desktop's other edit boxes; a menu of the box's
  // own takes the focus only after its event ended it.
  // The selection stays in view while the box's menu is open: its actions work on it.
  const bool toPopup = event->reason() == Qt::PopupFocusReason;
  if (!toPopup) EndComposition();
  QsciScintilla::focusOutEvent(event);
  if (!toPopup) SendScintilla(SCI_HIDESELECTION, 1);
}

}  // namespace kw
