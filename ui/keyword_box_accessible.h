// What screen readers see of a keyword box: its text, the caret and the selection, read from the
// widget when a reader asks. The box brings its own so that nothing is counted while no reader
// asks: the editor component's own accessibility counts the characters from the document's start
// at every caret move and every change, which costs a keystroke near the end of two million lines
// a third of a second.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace kw {

// The factory Qt asks for a keyword box's accessible interface; installed once, by the first box.
QAccessibleInterface* KeywordBoxAccessible(const QString& className, QObject* object);

}  // namespace kw
