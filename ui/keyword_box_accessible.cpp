// What screen readers see of a keyword box: its text, the caret and the selection, read from the
// widget when a reader asks. The box brings its own so that nothing is counted while no reader
// asks: the editor component's own accessibility counts the characters from the document's start
// at every caret move and every change, which costs a keystroke near the end of two million lines
// a third of a second.
#include <QAccessibleWidget>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>

#include "ui/keyword_box.h"

namespace kw {

namespace {

class Accessible : public QAccessibleWidget,
                   public QAccessibleTextInterface,
                   public QAccessibleEditableTextInterface {
 public:
  explicit Accessible(KeywordBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Shown();
    return QAccessibleWidget::text(t);
  }

  // Offsets count the characters of the shown text (UTF-16 units); the widget counts UTF-8 bytes.
  QString text(int startOffset, int endOffset) const override {
    const QString shown = Shown();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(shown.size()));
    endOffset = std::clamp(endOffset, startOffset, static_cast<int>(shown.size()));
    return shown.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }

  int cursorPosition() const override {
    return OffsetOf(Box()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
  }
  void setCursorPosition(int position) override {
    Box()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, PositionOf(position));
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0) return;
    *startOffset = OffsetOf(Box()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    *endOffset = OffsetOf(Box()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
  }
  int selectionCount() const override { return Box()->hasSelectedText() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) Box()->SendScintilla(QsciScintillaBase::SCI_CLEARSELECTIONS);
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    Box()->SendScintilla(QsciScintillaBase::SCI_SETSEL, PositionOf(startOffset),
                         PositionOf(endOffset));
  }

  QRect characterRect(int offset) const override {
    const long position = PositionOf(offset);
    const QPoint at(static_cast<int>(Box()->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION,
                                                          0UL, position)),
                    static_cast<int>(Box()->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION,
                                                          0UL, position)));
    const int height = static_cast<int>(Box()->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT));
    return QRect(Box()->viewport()->mapToGlobal(at), QSize(height / 2, height));
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint at = Box()->viewport()->mapFromGlobal(point);
    const long position =
        Box()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, at.x(), at.y());
    return position < 0 ? -1 : OffsetOf(position);
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    Box()->SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, PositionOf(endIndex),
                         PositionOf(startIndex));
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

  // Edits by a screen reader or a voice control are edits of the user's like any other: they go
  // through the box's route for them, after what is still to be shown went in.
  void deleteText(int startOffset, int endOffset) override {
    replaceText(startOffset, endOffset, {});
  }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    if (Box()->isReadOnly()) return;
    Box()->BeforeEdit();
    Box()->SendScintilla(QsciScintillaBase::SCI_SETSEL, PositionOf(startOffset),
                         PositionOf(std::max(startOffset, endOffset)));
    Box()->replaceSelectedText(text);
  }

 private:
  KeywordBox* Box() const { return static_cast<KeywordBox*>(widget()); }
  QString Shown() const { return Box()->text(); }
  // The character offset of a widget position, and back.
  int OffsetOf(long position) const {
    const long end =
        std::clamp(position, 0L, Box()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    std::string bytes(static_cast<size_t>(end) + 1, '\0');
    Box()->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, 0L, end, bytes.data());
    bytes.resize(static_cast<size_t>(end));
    return static_cast<int>(QString::fromUtf8(bytes).size());
  }
  long PositionOf(int offset) const {
    const QString shown = Shown();
    return static_cast<long>(
        shown.left(std::clamp(offset, 0, static_cast<int>(shown.size()))).toUtf8().size());
  }
};

}  // namespace

QAccessibleInterface* KeywordBoxAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(KeywordBox::staticMetaObject.className())) return nullptr;
  auto* box = qobject_cast<KeywordBox*>(object);
  return box ? new Accessible(box) : nullptr;
}

}  // namespace kw
