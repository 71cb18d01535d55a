// The routes by which the box's text changes besides its keys and mouse: the calls (a test's, the
// context menu's, a screen reader's), the input method and the context menu itself. Each readies
// the box first (BeforeEdit), so that a change never meets a document that is still being filled
// beside the window's thread or pre-edit text that the model does not hold.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <functional>
#include <utility>

#include "ui/keyword_box.h"

namespace kw {

namespace {

// The indicator that underlines the pre-edit text: the first one the editor component leaves to
// its users.
constexpr int kCompositionIndicator = QsciScintillaBase::INDIC_CONTAINER;

}  // namespace

void KeywordBox::BeforeEdit() {
  if (beforeInput_) beforeInput_();
  EndComposition();
  ShowPending();
}

void KeywordBox::append(const QString& text) {
  AsEdit([&] { QsciScintilla::append(text); });
}

void KeywordBox::clear() {
  AsEdit([&] { QsciScintilla::clear(); });
}

void KeywordBox::cut() {
  AsEdit([&] { QsciScintilla::cut(); });
}

void KeywordBox::insert(const QString& text) {
  AsEdit([&] { QsciScintilla::insert(text); });
}

void KeywordBox::insertAt(const QString& text, int line, int index) {
  AsEdit([&] { QsciScintilla::insertAt(text, line, index); });
}

void KeywordBox::paste() {
  AsEdit([&] { QsciScintilla::paste(); });
}

void KeywordBox::redo() {
  AsEdit([&] { QsciScintilla::redo(); });
}

void KeywordBox::removeSelectedText() {
  AsEdit([&] { QsciScintilla::removeSelectedText(); });
}

void KeywordBox::replace(const QString& replaceStr) {
  AsEdit([&] { QsciScintilla::replace(replaceStr); });
}

void KeywordBox::replaceSelectedText(const QString& text) {
  AsEdit([&] { QsciScintilla::replaceSelectedText(text); });
}

void KeywordBox::setText(const QString& text) {
  AsEdit([&] { QsciScintilla::setText(text); });
}

void KeywordBox::undo() {
  AsEdit([&] { QsciScintilla::undo(); });
}

// Each event of the input method takes the pre-edit text shown before away, makes the edit the
// event commits (text typed at the caret, or surrounding text replaced) and shows the new pre-edit
// text. The editor component's own handling is not used: it puts the pre-edit text into the
// document as typed text, every step of a composition an edit.
void KeywordBox::inputMethodEvent(QInputMethodEvent* event) {
  if (isReadOnly()) {
    event->ignore();
    return;
  }
  ShowPending();
  DropComposition();
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    if (event->replacementLength() > 0) {
      // Counted in UTF-16 units from the caret.
      const long caret = SendScintilla(SCI_GETCURRENTPOS);
      const auto Relative = [this](long from, int units) {
        if (units == 0) return from;
        const long to = SendScintilla(SCI_POSITIONRELATIVECODEUNITS,
                                      static_cast<unsigned long>(from), static_cast<long>(units));
        return to > 0 || units < 0 ? to : SendScintilla(SCI_GETLENGTH);
      };
      const long from = Relative(caret, event->replacementStart());
      SendScintilla(SCI_SETSEL, static_cast<unsigned long>(from),
                    Relative(from, event->replacementLength()));
    }
    const QByteArray committed = event->commitString().toUtf8();
    SendScintilla(SCI_REPLACESEL, uintptr_t{0}, committed.constData());
    Settle();
  }
  ShowComposition(*event);
  event->accept();
}

// Shows an event's pre-edit text at the caret, underlined, with the caret where the input method
// puts it. The widget holds it as text the box made itself, which the model does not follow.
void KeywordBox::ShowComposition(const QInputMethodEvent& event) {
  const QString preedit = event.preeditString();
  if (preedit.isEmpty()) return;
  // A composition started over a selection replaces it, as a typed letter does.
  if (SendScintilla(SCI_GETSELECTIONEMPTY) == 0) {
    SendScintilla(SCI_REPLACESEL, uintptr_t{0}, "");
    Settle();
  }
  const long at = SendScintilla(SCI_GETCURRENTPOS);
  const QByteArray utf8 = preedit.toUtf8();
  {
    Programmatic quiet(*this);
    SendScintilla(SCI_INSERTTEXT, static_cast<uintptr_t>(at), utf8.constData());
  }
  composition_ = {at, static_cast<long>(utf8.size())};
  ShiftAfterComposition(composition_.length);
  SendScintilla(SCI_INDICSETSTYLE, static_cast<unsigned long>(kCompositionIndicator),
                static_cast<long>(INDIC_PLAIN));
  SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kCompositionIndicator));
  SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(at), composition_.length);
  auto cursor = preedit.size();
  for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor)
      cursor = std::clamp<qsizetype>(attribute.start, 0, preedit.size());
  }
  SendScintilla(SCI_SETEMPTYSELECTION,
                static_cast<unsigned long>(at + preedit.left(cursor).toUtf8().size()));
  SendScintilla(SCI_SCROLLCARET);
}

// Takes the pre-edit text shown away; the caret goes where it stood.
void KeywordBox::DropComposition() {
  if (composition_.length <= 0) return;
  {
    Programmatic quiet(*this);
    SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(composition_.position),
                  composition_.length);
  }
  ShiftAfterComposition(-composition_.length);
  SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(composition_.position));
  composition_ = {};
}

// The document that showed the pre-edit text is gone (a new text, a filled document): the input
// method starts afresh.
void KeywordBox::ForgetComposition() {
  if (composition_.length <= 0) return;
  composition_ = {};
  if (hasFocus()) QGuiApplication::inputMethod()->reset();
}

// Before any other change: the input method commits what it composes, as in the desktop's other
// edit boxes (its text arrives as its event); what it does not commit is taken away.
void KeywordBox::EndComposition() {
  if (composition_.length <= 0) return;
  if (hasFocus()) QGuiApplication::inputMethod()->commit();
  if (composition_.length <= 0) return;
  DropComposition();
  if (hasFocus()) QGuiApplication::inputMethod()->reset();
}

// A change the box did not see coming meets the pre-edit text in the widget: the text becomes the
// user's, so that the model holds what the widget shows.
void KeywordBox::AdoptComposition() {
  const Insertion shown = composition_;
  ShiftAfterComposition(-shown.length);
  composition_ = {};
  Apply(shown.position, Range(shown.position, shown.position + shown.length), true);
}

void KeywordBox::ShiftAfterComposition(long by) {
  for (Checkpoint& checkpoint : checkpoints_) {
    if (checkpoint.position > composition_.position) checkpoint.position += by;
  }
}

// The edit menu of the desktop's own edit boxes, in its language, with the same actions, keys and
// states; an action that changes the text readies the box first, as any route does.
void KeywordBox::contextMenuEvent(QContextMenuEvent* event) {
  BeforeEdit();
  auto* menu = new QMenu(this);
  menu->setObjectName(QString::fromUtf8("编辑菜单"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const bool writable = !isReadOnly();
  const bool selected = hasSelectedText();
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
  const bool pastable = clipboard && clipboard->hasText();
  struct Item {
    const char* name;  // empty: a separator
    const char* text;
    QKeySequence keys;
    bool enabled;
    std::function<void()> act;
  };
  const Item items[] = {
      {"撤消", "撤消(&U)", QKeySequence(Qt::CTRL | Qt::Key_Z), writable && isUndoAvailable(),
       [this] { undo(); }},
      {"重做", "重做(&R)", QKeySequence(Qt::CTRL | Qt::Key_Y), writable && isRedoAvailable(),
       [this] { redo(); }},
      {"", "", {}, false, {}},
      {"剪切", "剪切(&T)", QKeySequence(Qt::CTRL | Qt::Key_X), writable && selected,
       [this] { cut(); }},
      {"复制", "复制(&C)", QKeySequence(Qt::CTRL | Qt::Key_C), selected, [this] { copy(); }},
      {"粘贴", "粘贴(&P)", QKeySequence(Qt::CTRL | Qt::Key_V), writable && pastable,
       [this] { paste(); }},
      {"删除", "删除(&D)", QKeySequence(Qt::Key_Delete), writable && selected,
       [this] { removeSelectedText(); }},
      {"", "", {}, false, {}},
      {"全选", "全选(&A)", QKeySequence(Qt::CTRL | Qt::Key_A), length() > 0,
       [this] { selectAll(); }},
  };
  for (const Item& item : items) {
    if (*item.name == '\0') {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(item.text));
    action->setObjectName(QString::fromUtf8(item.name));
    action->setShortcut(item.keys);
    action->setShortcutVisibleInContextMenu(true);
    action->setEnabled(item.enabled);
    connect(action, &QAction::triggered, this, item.act);
  }
  // From the keyboard (the menu key, Shift+F10) the menu opens at the caret.
  QPoint at = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard) {
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const QPoint point(static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, caret)),
                       static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, caret) +
                                        SendScintilla(SCI_TEXTHEIGHT, 0UL, 0L)));
    at = viewport()->mapToGlobal(point);
  }
  menu->popup(at);
  event->accept();
}

}  // namespace kw
