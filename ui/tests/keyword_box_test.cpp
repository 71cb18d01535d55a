// The main window's box on its own model: the user's edits reach the model as the exact bytes they
// change (in the middle of a long text, around stand-ins, through keys, paste and an input
// method), undo never takes appended text, a long text shows in pieces and screen readers read it.
#include "ui/keyword_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "core/box_model.h"
#include "text/gbk.h"
#include "ui/box_codec.h"

using namespace kw;

namespace {

std::string Hex(const Text& text) {
  return QByteArray::fromStdString(text).toHex(' ').toStdString();
}

// The widget position of a byte offset of a text as shown fresh.
long PositionOf(const Text& bytes, size_t offset) {
  return static_cast<long>(DecodeForBox(std::string_view(bytes).substr(0, offset)).toUtf8().size());
}

void Select(KeywordBox& box, const Text& bytes, size_t from, size_t to) {
  box.SendScintilla(QsciScintilla::SCI_SETSEL, PositionOf(bytes, from), PositionOf(bytes, to));
}

// Shows the box on screen with the keyboard focus, as the user meets it.
bool ShowFocused(KeywordBox& box, int width, int height) {
  box.resize(width, height);
  box.show();
  if (!QTest::qWaitForWindowExposed(&box)) return false;
  box.activateWindow();
  box.setFocus();
  return true;
}

void Paste(KeywordBox& box, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
}

void Commit(KeywordBox& box, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(&box, &event);
}

// Turns the event loop until the box fills a document beside the window's thread for its text,
// and a few turns more, so that the document holds some of it.
bool WaitForFill(KeywordBox& box) {
  QElapsedTimer clock;
  clock.start();
  while (!box.Filling() && clock.elapsed() < 10000) QCoreApplication::processEvents();
  for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  return box.Filling();
}

// A text too long to be wrapped, by a few megabytes: it goes into a document filled beside the
// window's thread.
Text TooLongToWrap() {
  Text text;
  for (int i = 0; text.size() < KeywordBox::kWrapLimit + (size_t{2} << 20); ++i)
    text += "keyword" + std::to_string(i) + "\r\n";
  return text;
}

// Keyword lines around one line of Chinese with a lone CR, a lone LF and malformed bytes, long
// enough that the middle lies many checkpoints away from the start.
struct LongText {
  Text bytes;
  size_t middle = 0;  // where the special line starts
  LongText() {
    for (int i = 0; i < 3000; ++i) bytes += "keyword line " + std::to_string(i) + "\r\n";
    middle = bytes.size();
    // 中 文 a CR b LF c FF FE z CR LF, at middle + 0 2 4 5 6 7 8 9 10 11 12
    bytes += Gbk("中文") + "a\rb\nc\xff\xfez\r\n";
    for (int i = 0; i < 3000; ++i) bytes += Gbk("关键词") + std::to_string(i) + "\r\n";
  }
};

}  // namespace

class KeywordBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void editsReachTheModelAsTheExactBytes() {
    const LongText text;
    const size_t m = text.middle;
    struct Case {
      const char* what;
      size_t from, to;  // the selection (or the caret, from == to) in bytes before the action
      std::function<void(KeywordBox&)> act;
      Text removedBy;  // what the action replaces the selection with
      size_t removed;  // bytes the action removes beyond the selection (Delete, Backspace)
      bool backwards;  // removed before the caret (Backspace)
    } cases[] = {
        {"a letter typed between the Chinese characters", m + 2, m + 2,
         [](KeywordBox& box) { QTest::keyClicks(&box, "x"); }, "x", 0, false},
        {"the lone CR's picture deleted", m + 5, m + 5,
         [](KeywordBox& box) { QTest::keyClick(&box, Qt::Key_Delete); }, "", 1, false},
        {"a malformed byte's stand-in taken by Backspace", m + 10, m + 10,
         [](KeywordBox& box) { QTest::keyClick(&box, Qt::Key_Backspace); }, "", 1, true},
        {"a Chinese character deleted", m + 2, m + 2,
         [](KeywordBox& box) { QTest::keyClick(&box, Qt::Key_Delete); }, "", 2, false},
        {"a selection over the lone LF and the line break replaced", m + 6, m + 14,
         [](KeywordBox& box) { QTest::keyClicks(&box, "y"); }, "y", 0, false},
        {"Enter between the Chinese characters", m + 2, m + 2,
         [](KeywordBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, "\r\n", 0, false},
        {"a paste whose CR LF and lone CR become line breaks", m + 4, m + 4,
         [](KeywordBox& box) { Paste(box, QStringLiteral("p\r\nq\rr")); }, "p\r\nq\r\nr", 0, false},
        {"a paste of pictures and a stand-in over a selection", m + 4, m + 9,
         [](KeywordBox& box) { Paste(box, QString::fromUcs4(U"\u240D\u240A\U000F0081")); },
         "\r\n\x81", 0, false},
        {"an input method's commit", m + 4, m + 4,
         [](KeywordBox& box) { Commit(box, QString::fromUtf8("鞋帽")); }, Gbk("鞋帽"), 0, false},
        {"a character GBK can't hold", m, m,
         [](KeywordBox& box) { Commit(box, QString::fromUtf8("😀")); }, "?", 0, false},
    };
    BoxModel model;
    KeywordBox box(model);
    QVERIFY(ShowFocused(box, 300, 200));
    int reactions = 0;
    for (const Case& c : cases) {
      model.SetReaction(nullptr);
      model.Set(text.bytes);
      box.ShowPending();  // a long text goes in piece by piece; the selection needs all of it
      reactions = 0;
      model.SetReaction([&](const BoxChange&) { ++reactions; });
      Select(box, text.bytes, c.from, c.to);
      c.act(box);
      const size_t from = c.backwards ? c.from - c.removed : c.from;
      Text expected = text.bytes;
      expected.replace(from, c.to - c.from + c.removed, c.removedBy);
      QVERIFY2(model.Bytes() == expected,
               (std::string(c.what) + ": " + Hex(model.Bytes().substr(m - 2, 24))).c_str());
      QVERIFY2(reactions >= 1 && reactions <= 2, c.what);
      QVERIFY2(EncodeFromBox(box.text()) == expected, c.what);
      // Later positions still map to their bytes: a key at the start of the last line.
      const long lastLine = box.lines() - 2;
      box.SendScintilla(QsciScintilla::SCI_GOTOPOS,
                        box.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, lastLine));
      QTest::keyClicks(&box, "!");
      const size_t lastLineBytes = Gbk("关键词2999\r\n").size();
      expected.insert(expected.size() - lastLineBytes, "!");
      QVERIFY2(model.Bytes() == expected, c.what);
    }
  }

  // A 0x1A is kept only where a lead byte carries it: deleting that lead byte makes it '?', so
  // that the file never holds a byte that ends its text when read.
  void aByteThatWouldCutTheFileBecomesAQuestionMark() {
    BoxModel model;
    KeywordBox box(model);
    QVERIFY(ShowFocused(box, 300, 200));
    model.Set(
        "a\x81\x1A"
        "b");
    box.SendScintilla(QsciScintilla::SCI_GOTOPOS, PositionOf(model.Bytes(), 1));
    QTest::keyClick(&box, Qt::Key_Delete);
    QCOMPARE(model.Bytes(), Text("a?b"));
  }

  void undoNeverTakesAppendedText() {
    BoxModel model;
    KeywordBox box(model);
    QVERIFY(ShowFocused(box, 300, 200));
    model.Set("a\r\n");
    box.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClicks(&box, "x");
    model.Append("b\r\n");
    model.Append(Gbk("鞋") + "\r\n");
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);  // the appends are shown first
    QCOMPARE(model.Bytes(), "a\r\nb\r\n" + Gbk("鞋") + "\r\n");
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(model.Bytes(), "a\r\nb\r\n" + Gbk("鞋") + "\r\n");
    QTest::keyClick(&box, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(model.Bytes(), "a\r\nxb\r\n" + Gbk("鞋") + "\r\n");

    // An append that joins the stand-in the user left at the end: whatever undo does next, the
    // box and the bytes agree and the appended bytes stay.
    model.Set("a");
    box.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    Paste(box, QString::fromUcs4(U"\U000F00B0"));
    QCOMPARE(model.Bytes(), Text("a\xb0"));
    model.Append("\xa1");
    box.ShowPending();
    QCOMPARE(box.text(), QString::fromUtf8("a啊"));
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(EncodeFromBox(box.text()), model.Bytes());
    QVERIFY(model.Bytes().ends_with("\xb0\xa1"));
  }

  void aLongTextShowsInPiecesAndWrapsUpToItsLimit() {
    BoxModel model;
    KeywordBox box(model);
    box.show();
    Text big;
    for (int i = 0; i < 200000; ++i) big += Gbk("关键词") + std::to_string(i) + "\r\n";
    QVERIFY(big.size() > KeywordBox::kShowPiece && big.size() <= KeywordBox::kWrapLimit);
    model.Set(big);
    // The first piece at once, wrapped; the rest, piece by piece, while the event loop runs.
    QVERIFY(box.HasPending());
    QCOMPARE(box.wrapMode(), QsciScintilla::WrapWord);
    QTRY_VERIFY_WITH_TIMEOUT(!box.HasPending(), 30000);
    QCOMPARE(box.wrapMode(), QsciScintilla::WrapWord);
    QCOMPARE(box.lines(), 200001);
    QCOMPARE(EncodeFromBox(box.text()), big);

    // Past the limit the text is not wrapped, and a horizontal bar shows what is beyond the width;
    // a short text is wrapped again.
    Text huge;
    while (huge.size() <= KeywordBox::kWrapLimit) huge += big;
    model.Set(huge);
    QCOMPARE(box.wrapMode(), QsciScintilla::WrapNone);
    QCOMPARE(box.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    model.Set("short\r\n");
    QCOMPARE(box.wrapMode(), QsciScintilla::WrapWord);
    QCOMPARE(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A key arriving while the text is still being shown lands where the user put it.
    model.Set(big);
    QVERIFY(box.HasPending());
    box.setFocus();
    QTest::keyClicks(&box, "k");
    QVERIFY(!box.HasPending());
    QCOMPARE(model.Bytes(), "k" + big);

    // Emptied and refilled by appends, as a tool does it: every byte shows, the end in view, and
    // the user's typing lands in the new text.
    model.Set("");
    for (size_t at = 0; at < big.size(); at += 100000) model.Append(big.substr(at, 100000));
    QTRY_VERIFY_WITH_TIMEOUT(!box.HasPending(), 30000);
    QCOMPARE(EncodeFromBox(box.text()), big);
    QCOMPARE(box.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS),
             box.SendScintilla(QsciScintilla::SCI_GETLENGTH));
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, "end");
    QCOMPARE(model.Bytes(), big + "\r\nend");
  }

  // A text too long to wrap goes into a document filled beside the window's thread. Whenever the
  // user acts (before that document is started, while it is filled, after it took the place of the
  // one shown) the caret and the view stay where they were and a key lands there. A box whose
  // document holds an edit of the user's keeps it, and with it what undo may take back.
  void aLongTextIsFilledInBesideTheWindowWhereverTheUserIs() {
    BoxModel model;
    KeywordBox box(model);
    QVERIFY(ShowFocused(box, 400, 300));
    Text huge;
    for (int i = 0; huge.size() <= KeywordBox::kWrapLimit; ++i) {
      huge += Gbk("关键词") + std::to_string(i) + "\r\n";
    }
    const size_t thirdLine = huge.find("\r\n", huge.find("\r\n") + 2) + 2;
    const size_t at = thirdLine + Gbk("关键词").size();
    for (int waitMs : {0, 1, 3, 10, 40, 300}) {
      model.Set(huge);
      const auto first = box.SendScintilla(QsciScintilla::SCI_GETDOCPOINTER);
      box.SendScintilla(QsciScintilla::SCI_GOTOPOS, PositionOf(huge, at));
      box.SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE, 1);
      QTest::qWait(waitMs);
      // The widget lays out the lines it shows as they are.
      QCOMPARE(box.SendScintilla(QsciScintilla::SCI_VISIBLEFROMDOCLINE, 2), 2);
      if (waitMs == 300) {
        QTRY_VERIFY_WITH_TIMEOUT(!box.HasPending(), 30000);
        QVERIFY(box.SendScintilla(QsciScintilla::SCI_GETDOCPOINTER) != first);
      }
      QTest::keyClicks(&box, "k");
      QVERIFY(!box.HasPending());
      QCOMPARE(model.Bytes(), huge.substr(0, at) + "k" + huge.substr(at));
      QCOMPARE(box.SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE), 1);
      QCOMPARE(EncodeFromBox(box.text()), model.Bytes());
    }

    // The user's edit stays undoable when a long text is appended; the append stays.
    model.Set("a\r\n");
    box.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClicks(&box, "x");
    const auto edited = box.SendScintilla(QsciScintilla::SCI_GETDOCPOINTER);
    model.Append(huge);
    QTRY_VERIFY_WITH_TIMEOUT(!box.HasPending(), 30000);
    QCOMPARE(box.SendScintilla(QsciScintilla::SCI_GETDOCPOINTER), edited);
    box.undo();
    QCOMPARE(model.Bytes(), "a\r\n" + huge);
    QCOMPARE(EncodeFromBox(box.text()), model.Bytes());

    // Emptied and refilled by appends while the event loop runs, as a tool does it, the appends
    // cut inside characters and between CR and LF: every byte shows, the end in view, and the
    // user's typing lands in the new text.
    const Text refill = huge + huge;
    model.Set("");
    for (size_t at = 0; at < refill.size(); at += 100001) {
      model.Append(refill.substr(at, 100001));
      if (at > KeywordBox::kWrapLimit) QTest::qWait(1);  // its document is being filled meanwhile
    }
    QTRY_VERIFY_WITH_TIMEOUT(!box.HasPending(), 30000);
    QCOMPARE(box.text(), DecodeForBox(refill));  // each character whole, as if shown at once
    QCOMPARE(box.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS),
             box.SendScintilla(QsciScintilla::SCI_GETLENGTH));
    QTest::keyClicks(&box, "end");
    QCOMPARE(model.Bytes(), refill + "end");

    // Replaced, or gone, while its document is being filled.
    const Text other = "other\r\n" + huge;
    for (int waitMs : {0, 2, 20}) {
      model.Set(huge);
      QTest::qWait(waitMs);
      model.Set(other);
      QTRY_VERIFY_WITH_TIMEOUT(!box.HasPending(), 30000);
      QCOMPARE(EncodeFromBox(box.text()), other);
      BoxModel gone;
      auto shortLived = std::make_unique<KeywordBox>(gone);
      shortLived->show();
      gone.Set(huge);
      QTest::qWait(waitMs);
      shortLived.reset();
    }
  }

  // Whatever route an edit takes while a long text is filled in beside the window's thread, it
  // applies to the text shown, which the filled document then holds too: the model (and so the
  // file) stays equal to the box.
  void everyRouteFinishesAFillBeforeItsEdit() {
    const Text huge = TooLongToWrap();
    const long tenth = PositionOf(huge, 11);  // "keyword0\r\nk" shown as 10 characters
    struct Route {
      const char* what;
      std::function<void(KeywordBox&)> act;
      size_t removed;  // bytes removed at the start
      Text inserted;   // and put there
    } routes[] = {
        {"a call of paste, as the context menu makes it",
         [](KeywordBox& box) {
           QGuiApplication::clipboard()->setText("PASTED\n");
           box.paste();
         },
         0, "PASTED\r\n"},
        {"a call of insert", [](KeywordBox& box) { box.insert("INSERTED\n"); }, 0, "INSERTED\r\n"},
        {"the selection removed by a call, as the menu's Delete does",
         [&](KeywordBox& box) {
           box.SendScintilla(QsciScintilla::SCI_SETSEL, 0UL, tenth);
           box.removeSelectedText();
         },
         11, ""},
        {"an input method's commit",
         [](KeywordBox& box) { Commit(box, QString::fromUtf8("鞋帽\n")); }, 0,
         Gbk("鞋帽") + "\r\n"},
        {"a drop",
         [](KeywordBox& box) {
           QMimeData data;
           data.setText("DROPPED\n");
           const QPointF at(2, 2);
           QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
           QApplication::sendEvent(box.viewport(), &enter);
           QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
           QApplication::sendEvent(box.viewport(), &move);
           QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
           QApplication::sendEvent(box.viewport(), &drop);
         },
         0, "DROPPED\r\n"},
        {"a screen reader's replacement",
         [](KeywordBox& box) {
           QAccessibleEditableTextInterface* editable =
               QAccessible::queryAccessibleInterface(&box)->editableTextInterface();
           QVERIFY(editable);
           editable->replaceText(0, 10, "SPOKEN\n");
         },
         11, "SPOKEN\r\n"},
    };
    BoxModel model;
    KeywordBox box(model);
    QVERIFY(ShowFocused(box, 400, 300));
    for (const Route& route : routes) {
      model.Set(huge);
      QVERIFY2(WaitForFill(box), route.what);
      route.act(box);
      const Text expected = route.inserted + huge.substr(route.removed);
      QVERIFY2(model.Bytes() == expected, route.what);
      QTRY_VERIFY_WITH_TIMEOUT(!box.HasPending(), 30000);
      QVERIFY2(EncodeFromBox(box.text()) == expected, route.what);
    }
  }

  // Only what the input method commits is an edit: the text it composes shows at the caret and
  // never reaches the model (nor the file), and a commit is one edit, wherever it lands in a long
  // text and while appends come in.
  void onlyCommittedTextOfAnInputMethodIsAnEdit() {
    const LongText text;
    const size_t m = text.middle;
    struct Step {
      QString preedit;  // shown as composed so far
      QString commit;
      Text append;  // the model gains this before the step
    };
    const QString nan = QString::fromUtf8("南");
    struct Case {
      const char* what;
      size_t from, to;  // the selection (or the caret) in bytes
      std::vector<Step> steps;
      Text expected;  // the bytes at the selection's place, once committed
      int edits;
    } cases[] = {
        {"pinyin between Chinese characters, converted and committed",
         m + 2,
         m + 2,
         {{"n", {}, {}}, {"na", {}, {}}, {"nan", {}, {}}, {nan, {}, {}}, {{}, nan, {}}},
         Gbk("南"),
         1},
        {"a composition given up",
         m + 2,
         m + 2,
         {{"x", {}, {}}, {"xi", {}, {}}, {{}, {}, {}}},
         "",
         0},
        {"a composition over a selection, which goes as a typed letter takes it",
         m + 4,
         m + 9,
         {{"x", {}, {}}, {"xie", {}, {}}, {{}, QString::fromUtf8("鞋"), {}}},
         Gbk("鞋"),
         2},
        {"a commit that composes on",
         m + 2,
         m + 2,
         {{"nan", {}, {}}, {"x", nan, {}}, {{}, QString::fromUtf8("鞋"), {}}},
         Gbk("南鞋"),
         2},
        {"at the end, while the model gains lines",
         text.bytes.size(),
         text.bytes.size(),
         {{"n", {}, {}}, {"na", {}, "more\r\n"}, {{}, nan, Gbk("鞋") + "\r\n"}},
         Gbk("南"),
         1},
    };
    BoxModel model;
    KeywordBox box(model);
    QVERIFY(ShowFocused(box, 300, 200));
    for (const Case& c : cases) {
      model.SetReaction(nullptr);
      model.Set(text.bytes);
      box.ShowPending();
      int edits = 0;  // appends are no edits
      model.SetReaction([&](const BoxChange& change) {
        if (change.kind == BoxChange::Kind::Replaced) ++edits;
      });
      Select(box, text.bytes, c.from, c.to);
      Text appended;
      for (const Step& step : c.steps) {
        if (!step.append.empty()) {
          model.Append(step.append);
          appended += step.append;
          QTRY_VERIFY(!box.HasPending());
        }
        const Text before = model.Bytes();
        const int editsBefore = edits;
        QInputMethodEvent event(
            step.preedit,
            {{QInputMethodEvent::Cursor, static_cast<int>(step.preedit.size()), 1, {}}});
        event.setCommitString(step.commit);
        QApplication::sendEvent(&box, &event);
        if (step.commit.isEmpty() && c.from == c.to) {
          QVERIFY2(model.Bytes() == before && edits == editsBefore, c.what);
        }
        // The composed text shows, before the caret.
        const long caret = box.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
        const QByteArray shown = step.preedit.toUtf8();
        QVERIFY2(caret >= shown.size(), c.what);
        QCOMPARE(QString::fromStdString(box.text().toUtf8().toStdString().substr(
                     static_cast<size_t>(caret - shown.size()), static_cast<size_t>(shown.size()))),
                 step.preedit);
      }
      Text expected = text.bytes;
      expected.replace(c.from, c.to - c.from, c.expected);
      expected += appended;
      QVERIFY2(model.Bytes() == expected,
               (std::string(c.what) + ": " + Hex(model.Bytes().substr(m - 2, 24))).c_str());
      QVERIFY2(edits == c.edits, c.what);
      QVERIFY2(EncodeFromBox(box.text()) == expected, c.what);
      // Later positions still map to their bytes: a key at the start of the line before the last.
      const long line = box.lines() - 3;
      box.SendScintilla(QsciScintilla::SCI_GOTOPOS,
                        box.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line));
      QTest::keyClicks(&box, "!");
      QVERIFY2(EncodeFromBox(box.text()) == model.Bytes(), c.what);
    }
  }

  void screenReadersReadTheText() {
    BoxModel model;
    KeywordBox box(model);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    model.Set(Gbk("男鞋\r\n衣服") + "\r");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 6);
    QCOMPARE(text->text(0, text->characterCount()), QString::fromUtf8("男鞋\n衣服␍"));
  }
};

QTEST_MAIN(KeywordBoxTest)
#include "keyword_box_test.moc"
