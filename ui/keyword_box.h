// The seed box and the result box of the main window: a Scintilla edit widget that shows the bytes
// of one BoxModel and reports the user's edits to it.
//
// The model owns the bytes; the box only displays them (box_codec.h: CR LF is a line break, other
// control bytes and malformed bytes show as stand-ins) and turns every edit of the user into the
// exact byte change: the offset where it happened, the bytes it removed and the bytes it inserted.
// A position of the widget becomes a byte offset through checkpoints, pairs of a widget position
// and its byte offset recorded every few kilobytes while the text is shown and shifted by every
// edit, so an edit costs the few characters from the checkpoint before it, however long the box.
//
// What the model gains is shown in pieces: the start of a new text at once, the rest (and every
// append) a moment later, a piece at a time with the event loop running between pieces, so that
// neither two million lines nor a burst of appends holds the window. A long text that replaces
// the one shown (a category opened, a list a tool rewrites) goes into a new document filled beside
// the window's thread (box_loader.h), which takes the place of the one shown once it holds
// everything. Whatever is still to be shown goes in before any input of the user is handled, so an
// edit never lands before text the model already holds. A long text is shown unwrapped and wrapped
// afterwards, which the widget then does in the background.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/box_model.h"
#include "text/text.h"
#include "ui/box_loader.h"

class QAccessibleInterface;

namespace kw {

class KeywordBox : public QsciScintilla, public BoxDisplay {
  Q_OBJECT

 public:
  // Shows the model and becomes its display.
  explicit KeywordBox(BoxModel& model, QWidget* parent = nullptr);
  ~KeywordBox() override;

  BoxModel& model() { return model_; }

  void ShowReplaced(const Text& bytes) override;
  void ShowAppended(const Text& bytes, size_t before) override;

  // Puts everything the model holds beyond what the widget shows into the widget now.
  void ShowPending();
  // Runs first whenever the box readies itself for a change or for the input method (the window
  // shows a category whose files are being read there, so that the change applies to its text).
  void SetBeforeInput(std::function<void()> hook) { beforeInput_ = std::move(hook); }
  // Readies the box for a change of its text by whatever route (keys, mouse, the context menu, a
  // drop, the input method, a screen reader, a call): everything still to be shown goes in (a
  // document being filled takes the place of the one shown) and a composition of the input method
  // ends, so that the change applies to the text shown and the model follows it exactly.
  void BeforeEdit();
  // The calls that change the widget's text from outside its events (a test's, the context menu's,
  // a screen reader's) come after BeforeEdit and reach the model before they return.
  void append(const QString& text) override;
  void clear() override;
  void cut() override;
  void insert(const QString& text) override;
  void insertAt(const QString& text, int line, int index) override;
  void paste() override;
  void redo() override;
  void removeSelectedText() override;
  void replace(const QString& replaceStr) override;
  void replaceSelectedText(const QString& text) override;
  void setText(const QString& text) override;
  void undo() override;
  bool HasPending() const;
  // Whether a document is being filled beside the window's thread.
  bool Filling() const { return load_.has_value(); }
  // From now on nothing more is shown (the window is gone); the model goes on without a display.
  void StopShowing();

  // How long appends may wait before they are shown; also how long a box that is not on screen
  // yet waits before it shows more than its first piece, so that the window paints first.
  static constexpr int kShowDelayMs = 30;
  // The bytes a new text shows at once: more than a screenful of keywords.
  static constexpr size_t kFirstPiece = 4 * 1024;
  // The bytes one insertion shows at most; the rest follows once the event loop has run.
  static constexpr size_t kShowPiece = size_t{1} << 20;
  // The same while the box wraps its lines (about 1,500 lines of keywords).
  static constexpr size_t kWrappedPiece = 32 * 1024;
  // About how many bytes lie between two checkpoints.
  static constexpr size_t kCheckpointBytes = 16 * 1024;
  // The longest text that is wrapped at the box's width (about 200,000 lines of keywords).
  static constexpr size_t kWrapLimit = size_t{4} << 20;
  // Bytes still to be shown from which the widget's buffer is first made large enough for them
  // all, in a moment of its own, rather than grown (and copied) again and again as pieces go in.
  static constexpr size_t kReserveFrom = size_t{2} << 20;
  // How often the box looks whether the document filled beside the window's thread holds
  // everything given to it.
  static constexpr int kLoadPollMs = 2;

 signals:
  void leftPressed();
  void doubleClicked();
  // Everything the model holds is in the widget now (after a text was shown in pieces, or a filled
  // document took the place of the one shown).
  void allShown();

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // The input method's text: what is being composed (the pre-edit text) is shown at the caret but
  // is no text of the box's; only what the input method commits is an edit.
  void inputMethodEvent(QInputMethodEvent* event) override;
  // The edit menu of the desktop's own edit boxes, its actions going through BeforeEdit.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Checkpoint {
    long position;  // in the widget (UTF-8 bytes)
    size_t offset;  // in the model's bytes
  };
  // Marks the widget changes the box makes itself: they are no edits of the user's, and undo
  // does not take them back.
  class Programmatic {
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
  // A document being filled beside the window's thread, to take the place of the one shown. Its
  // last checkpoint is where the text given to the loader ends.
  struct Load {
    std::unique_ptr<BoxLoader> loader;
    std::vector<Checkpoint> checkpoints{{0, 0}};
    size_t Fed() const { return checkpoints.back().offset; }
  };

  void SetUp();
  void NewDocument();
  void SetDocumentOptions();
  void Attach(void* document);
  void ReleaseRetired();
  bool ReserveWanted() const;
  void Reserve();
  bool LoadWanted() const;
  void StartLoad();
  bool FeedLoad(size_t limit, bool final);
  void FinishLoad();
  void AbandonLoad();
  void Continue();
  void Modified(int position, int type, int length);
  void Settle();
  // One change of the text from outside the widget's events: BeforeEdit, the change, Settle.
  template <typename Change>
  void AsEdit(Change change) {
    BeforeEdit();
    change();
    Settle();
  }
  void Apply(long position, std::string_view utf8, bool insertion);
  void ShowPiece(size_t limit);
  size_t Decode(size_t from, size_t to, long end, bool holdOpenEnd, QByteArray& utf8,
                std::vector<Checkpoint>& checkpoints) const;
  void ShowNext();
  void Shown();
  void Wrap(bool wrap);
  size_t PieceSize() const;
  bool TailOpen(const Text& bytes, size_t shown) const;
  void DropCheckpointsAfter(long position);
  void AddCheckpoints(long position, size_t offset, std::string_view utf8);
  size_t OffsetOf(long position) const;
  std::string Range(long from, long to) const;
  static bool IsUserInput(const QEvent* event);
  void ShowComposition(const QInputMethodEvent& event);
  void DropComposition();
  void ForgetComposition();
  void EndComposition();
  void AdoptComposition();
  void ShiftAfterComposition(long by);
  // How many bytes of 0x80 or above end text[0, end).
  static size_t HighRunBefore(const Text& text, size_t end);

  BoxModel& model_;
  std::function<void()> beforeInput_;
  std::vector<Checkpoint> checkpoints_;  // sorted; the first is {0, 0}
  size_t shownBytes_ = 0;                // the model's bytes the widget shows
  void* retired_ = nullptr;              // the document of the text before, until let go
  bool reserved_ = false;                // the widget's buffer was given its room (Reserve)
  bool replaceable_ = true;  // no edit of the user's in the document: a copy may take its place
  std::optional<Load> load_;
  std::vector<std::unique_ptr<BoxLoader>> abandoned_;  // their threads end on their own
  size_t formerLength_ = 0;                            // the widget's text before it was emptied
  bool scrollToEnd_ = false;                           // what is shown next was appended
  bool showing_ = true;
  int programmatic_ = 0;
  struct Insertion {
    long position = 0;
    long length = 0;  // 0: none
  };
  Insertion pendingInsertion_;  // announced; in the widget by the next announcement or event end
  // The input method's pre-edit text shown in the widget (its bytes at position; 0: none). The
  // model does not hold it; the checkpoints after it are moved by its length.
  Insertion composition_;
  QTimer showTimer_;
};

// The factory Qt asks for a keyword box's accessible interface, what screen readers see of it
// (keyword_box_accessible.cpp); installed once, by the first box.
QAccessibleInterface* KeywordBoxAccessible(const QString& className, QObject* object);

}  // namespace kw
