// How a box shows what its model holds: new documents, pieces, the room for a long text and the
// documents filled beside the window's thread (keyword_box.h says how and why).
#include <algorithm>
#include <cstdint>
#include <utility>

#include "ui/box_codec.h"
#include "ui/keyword_box.h"

namespace kw {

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
  ForgetComposition();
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
  if (retired_) {
    showTimer_.start(0);
  } else {
    emit allShown();
  }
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
    emit allShown();
  } else if (!isVisible()) {
    showTimer_.start(kShowDelayMs);
  } else if (load_ && !retired_ && load_->Fed() + 1 >= model_.Bytes().size()) {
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
// place starts a new undo history. Nor may pre-edit text of the input method be shown.
bool KeywordBox::LoadWanted() const {
  const size_t size = model_.Bytes().size();
  return replaceable_ && composition_.length == 0 && !reserved_ && size > kWrapLimit &&
         size - shownBytes_ >= kReserveFrom && shownBytes_ <= size - shownBytes_;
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
  const Checkpoint end = load_->checkpoints.back();
  const size_t to = size - end.offset <= limit ? size : end.offset + limit;
  QByteArray utf8;
  if (Decode(end.offset, to, end.position, !final || to < size, utf8, load_->checkpoints) ==
      end.offset) {
    return false;
  }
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
  ForgetComposition();
  Attach(document);
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);  // the widget holds it now
  shownBytes_ = load.Fed();
  checkpoints_ = std::move(load.checkpoints);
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
  // The input method's pre-edit text at the end is not what was shown last.
  if (composition_.length > 0 && composition_.position + composition_.length == end) return false;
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

}  // namespace kw
