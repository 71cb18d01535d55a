#include "ui/keyword_box.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "ui/box_codec.h"
#include "ui/keyword_box_accessible.h"

namespace kw {

namespace {

QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The bytes that characters of the widget (UTF-8) stand for. Every character stands for a fixed
// number of bytes, whatever is around it, so counts of pieces add up.
size_t ByteCount(std::string_view utf8) {
  Text bytes;
  EncodeFromBox(FromUtf8(utf8), bytes);
  return bytes.size();
}

// How many bytes of 0x80 or above end text[0, end).
size_t HighRunBefore(const Text& text, size_t end) {
  size_t run = 0;
  while (end > run && IsLeadByte(text[end - run - 1])) ++run;
  return run;
}

// Where the UTF-8 character at or after i begins.
size_t CharacterStart(std::string_view utf8, size_t i) {
  while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

class KeywordBox::Programmatic {
 public:
  explicit Programmatic(KeywordBox& box) : box_(box) {
    ++box_.programmatic_;
    box_.SendScintilla(SCI_SETUNDOCOLLECTION, 0);
  }
  ~Programmatic() {
    box_.SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    --box_.programmatic_;
  }
  Programmatic(const Programmatic&) = delete;
  Programmatic& operator=(const Programmatic&) = delete;

 private:
  KeywordBox& box_;
};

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

// A new text gets a new document: emptying the old one costs tens of milliseconds for a long text,
// letting it go a few, and that is the next step of showing the new text (ShowNext). The document
// keeps no styles: a plain list uses none, and the widget then holds the text in half the memory.
// The code page, the line ends and the undo collection belong to the document, so they are set
// anew.
void KeywordBox::NewDocument() {
  ReleaseRetired();
  retired_ = SendScintillaPtrResult(SCI_GETDOCPOINTER);
  SendScintilla(SCI_ADDREFDOCUMENT, 0UL, retired_);
  void* fresh = reinterpret_cast<void*>(
      SendScintilla(SCI_CREATEDOCUMENT, 0UL, static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE)));
  SendScintilla(SCI_SETDOCPOINTER, 0UL, fresh);
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, fresh);  // the widget holds it now
  SetDocumentOptions();
  replaceable_ = true;
}

void KeywordBox::SetDocumentOptions() {
  setUtf8(true);
  // Enter makes '\n', which the box's bytes hold as CR LF.
  setEolMode(EolUnix);
  SendScintilla(SCI_SETUNDOCOLLECTION, programmatic_ > 0 ? 0UL : 1UL);
}

// Shows a document that holds the text shown now (or the same document again), where the user
// left the caret, the selection and the view.
void KeywordBox::Attach(void* document) {
  const long anchor = SendScintilla(SCI_GETANCHOR);
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long firstLine = SendScintilla(SCI_GETFIRSTVISIBLELINE);
  const long xOffset = SendScintilla(SCI_GETXOFFSET);
  {
    Programmatic quiet(*this);
    SendScintilla(SCI_ADDREFDOCUMENT, 0UL, document);
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    SetDocumentOptions();
  }
  SendScintilla(SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
  SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(firstLine));
  SendScintilla(SCI_SETXOFFSET, static_cast<unsigned long>(xOffset));
}

void KeywordBox::ReleaseRetired() {
  if (retired_) SendScintilla(SCI_RELEASEDOCUMENT, 0UL, std::exchange(retired_, nullptr));
}

bool KeywordBox::HasPending() const {
  return showing_ && (shownBytes_ < model_.Bytes().size() || load_);
}

void KeywordBox::StopShowing() {
  showing_ = false;
  showTimer_.stop();
  AbandonLoad();
  model_.SetDisplay(nullptr);
}

void KeywordBox::ShowReplaced(const Text& bytes) {
  if (!showing_) return;
  showTimer_.stop();
  AbandonLoad();
  // An emptied box is most often refilled at once (a duplicate removal, a refinement): it gets
  // back the room its text took when the refill comes in.
  formerLength_ = bytes.empty() ? static_cast<size_t>(SendScintilla(SCI_GETLENGTH)) : 0;
  {
    Programmatic quiet(*this);
    NewDocument();
  }
  checkpoints_.assign(1, {0, 0});
  shownBytes_ = 0;
  reserved_ = false;
  scrollToEnd_ = false;
  Wrap(bytes.size() <= kWrapLimit);
  // The first screenful at once, the rest once the event loop has run.
  ShowPiece(kFirstPiece);
  Continue();
}

void KeywordBox::ShowAppended(const Text&, size_t) {
  if (!showing_) return;
  scrollToEnd_ = true;
  if (!showTimer_.isActive()) showTimer_.start(kShowDelayMs);
}

void KeywordBox::ShowPending() {
  showTimer_.stop();
  if (load_) FinishLoad();
  if (ReserveWanted()) Reserve();
  while (HasPending()) ShowPiece(PieceSize());
  Shown();
  if (retired_) showTimer_.start(0);
}

// One step of showing what the model holds beyond what the widget shows, each in an event of its
// own: letting the document of the text before go; starting a document filled beside the window's
// thread, giving it a piece, or showing it once it holds everything; making room for the rest; a
// piece.
void KeywordBox::ShowNext() {
  std::erase_if(abandoned_,
                [](const std::unique_ptr<BoxLoader>& loader) { return loader->Ended(); });
  if (retired_) {
    ReleaseRetired();
  } else if (load_) {
    if (!FeedLoad(kShowPiece, false) && load_->loader->Caught()) FinishLoad();
  } else if (HasPending()) {
    // A text that grew past the limit is no longer wrapped (until it is replaced by a short one).
    if (model_.Bytes().size() > kWrapLimit) Wrap(false);
    if (LoadWanted()) {
      StartLoad();
    } else if (ReserveWanted()) {
      Reserve();
    } else {
      ShowPiece(PieceSize());
    }
  }
  Continue();
}

// What is still to be shown follows once the event loop has run: at once, or a moment later while
// the box is not on screen yet, so that a window that is being opened paints first. A document
// filled beside the window's thread that has been given everything is looked at every few
// milliseconds until it holds it.
void KeywordBox::Continue() {
  if (!HasPending() && !retired_) {
    Shown();
  } else if (!isVisible()) {
    showTimer_.start(kShowDelayMs);
  } else if (load_ && !retired_ && load_->fed + 1 >= model_.Bytes().size()) {
    showTimer_.start(kLoadPollMs);
  } else {
    showTimer_.start(0);
  }
}

bool KeywordBox::ReserveWanted() const {
  const size_t size = model_.Bytes().size();
  return !reserved_ && size > shownBytes_ && size - shownBytes_ >= kReserveFrom;
}

// Makes room in the widget's buffer for everything still to be shown, once for a document: room
// made again for more appends would copy the text as often as growing does.
void KeywordBox::Reserve() {
  const Text& bytes = model_.Bytes();
  reserved_ = true;
  const auto length = static_cast<size_t>(SendScintilla(SCI_GETLENGTH));
  const size_t room = length + ShownUtf8Size(std::string_view(bytes).substr(shownBytes_));
  SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(std::max(room, formerLength_) + 1));
}

// A text too long to be wrapped, of which the widget shows at most its start, goes into a document
// filled beside the window's thread. The text must be at least as long again as what the widget
// shows (a refill by appends that paused may be loaded anew, its length at least doubled each
// time), and the document shown must hold no edit of the user's: the document that takes its
// place starts a new undo history.
bool KeywordBox::LoadWanted() const {
  const size_t size = model_.Bytes().size();
  return replaceable_ && !reserved_ && size > kWrapLimit && size - shownBytes_ >= kReserveFrom &&
         shownBytes_ <= size - shownBytes_;
}

// Making a loader also resets how the widget lays out the lines of the document it shows (a quirk
// of the editor component): the document is shown again at once.
void KeywordBox::StartLoad() {
  void* made = reinterpret_cast<void*>(
      SendScintilla(SCI_CREATELOADER, 0UL, static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE)));
  Attach(SendScintillaPtrResult(SCI_GETDOCPOINTER));
  std::unique_ptr<BoxLoader> started = made ? BoxLoader::Start(made) : nullptr;
  if (!started) {
    replaceable_ = false;  // the text goes into the document shown
    return;
  }
  load_.emplace();
  load_->loader = std::move(started);
}

// Gives at most limit more bytes of the model to the document being filled; a last byte that may
// join bytes after it waits for them unless final. Returns whether it gave any.
bool KeywordBox::FeedLoad(size_t limit, bool final) {
  const size_t size = model_.Bytes().size();
  const size_t to = size - load_->fed <= limit ? size : load_->fed + limit;
  QByteArray utf8;
  const size_t stop =
      Decode(load_->fed, to, load_->length, !final || to < size, utf8, load_->checkpoints);
  if (stop == load_->fed) return false;
  load_->fed = stop;
  load_->length += static_cast<long>(utf8.size());
  load_->loader->Add(std::move(utf8));
  return true;
}

// Shows the filled document instead of the one shown, which holds at most the text's start and no
// edit of the user's. When no document could be filled (no memory), the text goes into the one
// shown, piece by piece.
void KeywordBox::FinishLoad() {
  FeedLoad(SIZE_MAX, true);
  Load load = std::move(*load_);
  load_.reset();
  void* document = load.loader->Take();
  if (!document) {
    replaceable_ = false;
    return;
  }
  Attach(document);
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);  // the widget holds it now
  checkpoints_ = std::move(load.checkpoints);
  shownBytes_ = load.fed;
  reserved_ = true;  // what follows fits in the room the doubling left
  if (scrollToEnd_) SendScintilla(SCI_DOCUMENTEND);
}

void KeywordBox::AbandonLoad() {
  if (!load_) return;
  load_->loader->Abandon();
  abandoned_.push_back(std::move(load_->loader));
  load_.reset();
}

// Everything is in: the end scrolled into view after appends.
void KeywordBox::Shown() {
  if (scrollToEnd_) SendScintilla(SCI_DOCUMENTEND);
  scrollToEnd_ = false;
}

// A wrapped piece is laid out as it goes in (about 10 us a line), so a wrapped box takes its text
// in small pieces, the event loop running between them.
size_t KeywordBox::PieceSize() const {
  return wrapMode() == WrapNone ? kShowPiece : kWrappedPiece;
}

// A wrapped text can't be scrolled to its end before every line above the end is laid out: the
// editor does that at once (about 10 us a line: 20 s for two million lines), and appends scroll
// to the end. So a text above kWrapLimit bytes is not wrapped; a horizontal scroll bar then shows
// what a line holds beyond the box's width. Wrapping is never switched off and on again for one
// text: switching it on lays out every line anew.
void KeywordBox::Wrap(bool wrap) {
  if ((wrapMode() != WrapNone) == wrap) return;
  setWrapMode(wrap ? WrapWord : WrapNone);
  SendScintilla(SCI_SETHSCROLLBAR, wrap ? 0UL : 1UL);
  setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

// Whether the last byte shown stands alone and joins with the bytes after it (a lead byte, or a CR
// that no lead byte carries), and the widget shows it as the one character of that byte. What the
// user typed at the end may show otherwise; the next bytes then simply follow it.
bool KeywordBox::TailOpen(const Text& bytes, size_t shown) const {
  const char last = bytes[shown - 1];
  if (IsLeadByte(last)) {
    if (HighRunBefore(bytes, shown) % 2 == 0) return false;
  } else if (last == '\r') {
    if (HighRunBefore(bytes, shown - 1) % 2 == 1) return false;
  } else {
    return false;
  }
  const long end = SendScintilla(SCI_GETLENGTH);
  const long before = SendScintilla(SCI_POSITIONBEFORE, static_cast<unsigned long>(end));
  return end > 0 && EncodeFromBox(FromUtf8(Range(before, end))) == Text(1, last);
}

// Shows at most limit more bytes of the model at the widget's end.
void KeywordBox::ShowPiece(size_t limit) {
  const Text& bytes = model_.Bytes();
  size_t from = shownBytes_;
  const size_t to = std::min(bytes.size(), from + limit);
  if (from >= to) return;
  Programmatic quiet(*this);
  long end = SendScintilla(SCI_GETLENGTH);
  if (from > 0 && TailOpen(bytes, from)) {
    // The last byte joins the new ones: show the joined character(s) instead of its stand-in.
    const long before = SendScintilla(SCI_POSITIONBEFORE, static_cast<unsigned long>(end));
    SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(before), end - before);
    // What the user may still undo can name the character just replaced.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    end = before;
    from -= 1;
    DropCheckpointsAfter(end);
  }
  QByteArray utf8;
  Decode(from, to, end, false, utf8, checkpoints_);
  SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.constData());
  shownBytes_ = to;
  if (scrollToEnd_) SendScintilla(SCI_DOCUMENTEND);
}

// Decodes the model's bytes [from, to) for the widget into utf8, for a text `end` positions long
// until then, and records a checkpoint after every few kilobytes. A piece that ends inside a
// character is finished with the next piece; so is the last byte, when it may join bytes after it
// and holdOpenEnd (what a loader was given can't be taken back). Returns where it stopped.
size_t KeywordBox::Decode(size_t from, size_t to, long end, bool holdOpenEnd, QByteArray& utf8,
                          std::vector<Checkpoint>& checkpoints) const {
  const std::string_view bytes = model_.Bytes();
  size_t at = from;
  while (at < to) {
    size_t stop = std::min(to, at + kCheckpointBytes);
    bool open = false;
    QString piece = DecodeForBox(bytes.substr(at, stop - at), LineBreaks::Shown, &open);
    if (open && (stop < to || holdOpenEnd)) {
      piece.chop(piece.back().isLowSurrogate() ? 2 : 1);
      stop -= 1;
    }
    if (stop == at) break;
    utf8 += piece.toUtf8();
    at = stop;
    checkpoints.push_back({end + static_cast<long>(utf8.size()), at});
  }
  return at;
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
  if (IsUserInput(event)) ShowPending();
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
  if (IsUserInput(event)) ShowPending();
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
  QsciScintilla::focusOutEvent(event);
  SendScintilla(SCI_HIDESELECTION, 1);
}

void KeywordBox::paste() {
  QsciScintilla::paste();
  Settle();
}

void KeywordBox::cut() {
  QsciScintilla::cut();
  Settle();
}

void KeywordBox::undo() {
  QsciScintilla::undo();
  Settle();
}

void KeywordBox::redo() {
  QsciScintilla::redo();
  Settle();
}

void KeywordBox::insert(const QString& text) {
  QsciScintilla::insert(text);
  Settle();
}

}  // namespace kw
