// The boxes give back every byte they were given, show CR LF as a line break and everything that
// is no character as a visible stand-in, in the codec, in the widget, on the clipboard and across
// appends split anywhere.
#include "ui/box_codec.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTest>
#include <random>

#include "core/box_model.h"
#include "files/text_file.h"
#include "testing/text_support.h"
#include "text/gbk.h"
#include "text/text.h"
#include "ui/keyword_box.h"

using namespace kw;

namespace {

// Random bytes as a box loads them from a file, heavy in what is hard: CR, LF, lead bytes, stray
// high bytes, control bytes (a 0x1A only where a lead byte carries it: any other ends the text).
Text RandomBytes(std::mt19937& rng, size_t maxLength) {
  std::uniform_int_distribution<size_t> length(0, maxLength);
  std::uniform_int_distribution<int> kind(0, 99), any(1, 255), printable(0x20, 0x7E),
      lead(0x81, 0xFE), trail(0x40, 0xFE), high(0x80, 0xFF), control(1, 0x1F);
  Text text;
  const size_t n = length(rng);
  while (text.size() < n) {
    const int k = kind(rng);
    if (k < 20) {
      text += static_cast<char>(printable(rng));
    } else if (k < 32) {
      text += '\r';
    } else if (k < 44) {
      text += '\n';
    } else if (k < 50) {
      text += kCrLf;
    } else if (k < 70) {
      text += static_cast<char>(lead(rng));
      text += static_cast<char>(trail(rng));
    } else if (k < 85) {
      text += static_cast<char>(high(rng));
    } else if (k < 93) {
      text += static_cast<char>(control(rng));
    } else {
      text += static_cast<char>(any(rng));
    }
  }
  return FileBytesToText(text);
}

std::string Hex(const Text& text) {
  return QByteArray::fromStdString(text).toHex(' ').toStdString();
}

Text Repeat(const Text& text, int times) {
  Text out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The number of line breaks the logic's text rules see in text.
qsizetype LogicBreaks(const Text& text) {
  if (text.empty()) return 0;
  const LineList lines = SplitLines(text);
  const bool endsWithBreak = JoinLines(lines) == text;
  return static_cast<qsizetype>(lines.size()) - (endsWithBreak ? 0 : 1);
}

}  // namespace

class BoxCodecTest : public QObject {
  Q_OBJECT

 private slots:
  void randomBytesComeBackByteForByte() {
    std::mt19937 rng(20240605);
    QPlainTextEdit widget;
    for (int round = 0; round < 3000; ++round) {
      const Text bytes = RandomBytes(rng, 48);
      const QString shown = DecodeForBox(bytes);
      QVERIFY2(EncodeFromBox(shown) == bytes, Hex(bytes).c_str());
      QVERIFY2(EncodeFromBox(DecodeForBox(bytes, LineBreaks::StandIns)) == bytes,
               Hex(bytes).c_str());
      // The box shows as many line breaks as the logic counts.
      QVERIFY2(shown.count(QChar('\n')) == LogicBreaks(bytes), Hex(bytes).c_str());
      // Through the edit widget itself.
      widget.setPlainText(shown);
      QVERIFY2(EncodeFromBox(widget.document()->toRawText()) == bytes, Hex(bytes).c_str());
    }
  }

  // The quick count of the UTF-8 a text shows as: exact for keyword lists (less one byte a CR LF),
  // whatever their length around its eight-byte words and the 255 words it sums at a time.
  void theShownSizeCountIsExactForKeywordLists() {
    Text lines;
    for (int i = 0; i < 3000; ++i) lines += Gbk("关键词") + "kw" + std::to_string(i) + "\r\n";
    const struct {
      const char* what;
      Text bytes;
    } cases[] = {
        {"nothing", ""},
        {"a few ASCII bytes", "abc"},
        {"Chinese only, many words", Repeat(Gbk("啊"), 5000)},
        {"Chinese and a short tail", Repeat(Gbk("中"), 1021) + "x"},
        {"keyword lines", lines},
    };
    for (const auto& c : cases) {
      const qsizetype utf8 = DecodeForBox(c.bytes).toUtf8().size();
      const auto crlf = static_cast<qsizetype>(QByteArray::fromStdString(c.bytes).count("\r\n"));
      QVERIFY2(static_cast<qsizetype>(ShownUtf8Size(c.bytes)) == utf8 + crlf, c.what);
    }
  }

  // The main window's box shows its model's bytes: a lead byte or a lone CR at the end joins with
  // the next append (the joined character replaces its stand-in).
  void keywordBoxAppendsSplitAnywhereShowLikeOneText() {
    std::mt19937 rng(11);
    BoxModel model;
    KeywordBox box(model);
    for (int round = 0; round < 400; ++round) {
      const Text bytes = RandomBytes(rng, 40);
      model.Set({});
      size_t at = 0;
      while (at < bytes.size()) {
        const size_t piece = std::uniform_int_distribution<size_t>(1, 5)(rng);
        model.Append(std::string_view(bytes).substr(at, piece));
        if (piece == 1) box.ShowPending();  // some pieces reach the widget one by one
        at += piece;
      }
      box.ShowPending();
      QVERIFY2(box.text() == DecodeForBox(bytes), Hex(bytes).c_str());
      QVERIFY2(model.Bytes() == bytes, Hex(bytes).c_str());
    }
  }

  void clipboardAndPasteCarryTheSameCharacters() {
    std::mt19937 rng(99);
    QClipboard* clipboard = QGuiApplication::clipboard();
    BoxModel model;
    KeywordBox keywords(model);
    keywords.setFocus();
    for (int round = 0; round < 100; ++round) {
      const Text bytes = RandomBytes(rng, 40);
      const QString shown = DecodeForBox(bytes);
      clipboard->setText(shown);
      QCOMPARE(clipboard->text(), shown);
      // Pasted by the user into an empty box: the same bytes again.
      model.Set({});
      keywords.paste();
      QVERIFY2(model.Bytes() == bytes, Hex(bytes).c_str());
    }
    // Pasted between characters already there.
    for (int round = 0; round < 100; ++round) {
      const Text bytes = RandomBytes(rng, 40);
      clipboard->setText(DecodeForBox(bytes));
      model.Set("ab\r\ncd");
      keywords.SendScintilla(QsciScintilla::SCI_GOTOPOS, 3);  // after the line break
      keywords.paste();
      QVERIFY2(model.Bytes() == "ab\r\n" + bytes + "cd", Hex(bytes).c_str());
    }
  }

  void standInsAreVisibleAndNeverAGbkCharacter() {
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        gbk.resetState();
        const QString decoded = gbk.decode(QByteArrayView(pair, 2));
        for (char32_t c : decoded.toUcs4()) QVERIFY(!IsStandIn(c));
        // Every valid pair shows as the platform decodes it.
        const QString shown = DecodeForBox(std::string_view(pair, 2));
        if (decoded.size() == 1 && decoded[0] != QChar(0xFFFD)) {
          QCOMPARE(shown, decoded);
        }
      }
    }
    struct Case {
      const char* bytes;
      QString shown;
    } cases[] = {
        {"a\rb", QString("a") + QChar(0x240D) + "b"},
        {"a\nb", QString("a") + QChar(0x240A) + "b"},
        {"a\r\nb", "a\nb"},
        {"\r\r\n\n", QChar(0x240D) + QString("\n") + QChar(0x240A)},
        {"\t\x01\x7f", QString("\t") + QChar(0x2401) + QChar(0x2421)},
        {"\xff", QString::fromUcs4(U"\U000F00FF")},
        {"\xb0", QString::fromUcs4(U"\U000F00B0")},
        // A lead byte carries the byte after it, also a CR: no line break there.
        {"\xff\r\n", QString::fromUcs4(U"\U000F00FF\u240D\u240A")},
        {"\xb0\xa1\r\n", QString::fromUtf8("啊\n")},
        {"\x80", QString::fromUtf8("€")},
    };
    for (const Case& c : cases) QCOMPARE(DecodeForBox(c.bytes), c.shown);
    QCOMPARE(DecodeForBox("a\r\nb", LineBreaks::StandIns),
             QString("a") + QChar(0x240D) + QChar(0x240A) + "b");
  }

  // A file's name in a status or message shows every character, also one GBK can't hold (carried
  // as GB18030's four bytes, see sys::ShownPath); a box shows such bytes as stand-ins, as before.
  void aMessageShowsANamesCharactersGbkCantHold() {
    const Text name = Gbk("data\\男鞋") + "\x83\x36\x84\x33" + "\x94\x39\xfc\x36" + ".txt";
    QCOMPARE(DecodeForMessage(name), QString::fromUtf8("data\\男鞋한😀.txt"));
    QCOMPARE(DecodeForMessage(Gbk("另存为：\r\n") + name, LineBreaks::StandIns),
             QString::fromUtf8("另存为：␍␊data\\男鞋한😀.txt"));
    QVERIFY(!DecodeForBox(name).contains(QString::fromUtf8("한")));
    // Plain texts show as in a box.
    for (const Text& text : {Gbk("  当前状态： 括展关键词 保存失败！"), Text("a1b2\x81")})
      QCOMPARE(DecodeForMessage(text), DecodeForBox(text));
  }

  void whatGbkCantHoldBecomesAQuestionMark() {
    QCOMPARE(EncodeFromBox(QString::fromUtf8("中文😀ไทย\nx")), Gbk("中文") + "????\r\nx");
    // The edit widget's own line breaks are CR LF.
    QCOMPARE(EncodeFromBox(QString("a") + QChar(0x2029) + "b" + QChar(0x2028) + "c"),
             Text("a\r\nb\r\nc"));
    QCOMPARE(EncodeFromBox(QString::fromUtf8("€")), Text("\x80"));
  }

  // A character that would write a byte which ends the text when the file is read (a NUL, a 0x1A
  // that no lead byte carries) is saved as '?'; the rest of the box is saved as it stands.
  void noCharacterWritesAByteThatCutsTheFile() {
    const QString nul = QChar(0x2400), sub = QChar(0x241A);
    const QString lead = QString::fromUcs4(U"\U000F0081");
    struct Case {
      const char* what;
      QString shown;
      Text bytes;
    } cases[] = {
        {"pictures of NUL and 0x1A", QString::fromUtf8("鞋") + nul + QString::fromUtf8("帽\n手机"),
         Gbk("鞋") + "?" + Gbk("帽") + "\r\n" + Gbk("手机")},
        {"0x1A picture", "a" + sub + "b", "a?b"},
        {"the characters themselves", QString("a") + QChar(0) + "b" + QChar(0x1A) + "c", "a?b?c"},
        {"after a whole GBK character", QString::fromUtf8("中") + sub, Gbk("中") + "?"},
        {"NUL after a lone lead byte", lead + nul, "\x81?"},
        // A lead byte carries a 0x1A after it, so the file keeps it when read: the bytes stay.
        {"0x1A carried by a lone lead byte", lead + sub + sub, "\x81\x1A?"},
        {"0x1A carried by the euro's byte", QString::fromUtf8("€") + sub, "\x80\x1A"},
    };
    for (const Case& c : cases) {
      const Text bytes = EncodeFromBox(c.shown);
      QVERIFY2(bytes == c.bytes, (std::string(c.what) + ": " + Hex(bytes)).c_str());
      QVERIFY2(FileBytesToText(bytes) == bytes, c.what);
    }
    // Encoding on after bytes already there: whether a lead byte carries the next byte counts
    // from them.
    for (const auto& [before, after] :
         std::initializer_list<std::pair<Text, Text>>{{"a\x81", "a\x81\x1A"},
                                                      {"\x81\x82", "\x81\x82?"},
                                                      {"\x81\x82\x83", "\x81\x82\x83\x1A"}}) {
      Text out = before;
      EncodeFromBox(sub, out);
      QVERIFY2(out == after, Hex(before).c_str());
    }
  }
};

QTEST_MAIN(BoxCodecTest)
#include "box_codec_test.moc"
