// The main window with a list another program holds: the box shows it whole and the status line
// says it can't be saved now; a typed key reaches the file once the other program lets go, with
// no other key; and a close while it is still held keeps the box beside the file and names both.
// The file layer plays the other program.
#include <QLineEdit>
#include <QTest>
#include <string>

#include "files/file_layer.h"
#include "testing/recording_file_layer.h"
#include "text/gbk.h"
#include "ui/box_codec.h"
#include "ui/closing.h"
#include "ui/keyword_box.h"
#include "ui/tests/ui_test_support.h"

using namespace kw;

namespace {

const Text kHeld = "a\r\nb\r\n";

void Prepare(const std::string& data) {
  WriteBytes(data + "/vexlo.txt", SettingsText());
  WriteBytes(data + "/jg-1.txt", kHeld);
}

void TypeIntoResults(Tool& tool, const char* keys) {
  auto* box = tool.Control<KeywordBox>("一级结果框");
  QVERIFY(box);
  box->setFocus();
  QTest::keyClicks(box, keys);
}

}  // namespace

class HeldFileWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void theStatusNamesAHeldListAndItsKeysLandOnceLetGo() {
    RecordingFileLayer layer;
    UseFileLayer use(layer);
    layer.Hold("jg-1.txt");
    Tool tool(Prepare);
    QCOMPARE(tool.Control<QLineEdit>("当前状态")->text(),
             QString::fromUtf8("  当前状态： data\\jg-1.txt 被其他程序占用，暂时无法保存"));
    QCOMPARE(tool.view().ResultText(), kHeld);

    TypeIntoResults(tool, "c");
    QTRY_COMPARE(tool.Control<QLineEdit>("当前状态")->text(),
                 QString::fromUtf8("  当前状态： 括展关键词 保存失败！data\\jg-1.txt "
                                   "被其他程序占用，暂时无法保存"));
    QCOMPARE(ReadBytes(tool.DataPath("jg-1.txt")), kHeld);

    layer.Release("jg-1.txt");
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(tool.DataPath("jg-1.txt")), "c" + kHeld, 20000);
    QTRY_COMPARE(tool.Control<QLineEdit>("当前状态")->text(),
                 QString::fromUtf8("  当前状态： data\\jg-1.txt 现在可以写入了，修改已经保存！"));
  }

  void closingWhileItIsHeldKeepsTheBoxBesideTheFile() {
    RecordingFileLayer layer;
    UseFileLayer use(layer);
    layer.Hold("jg-1.txt");
    Tool tool(Prepare);
    TypeIntoResults(tool, "c");
    QTRY_VERIFY(tool.Status().find(Gbk("保存失败")) != Text::npos);

    MessageHand hand(QMessageBox::Ok);
    FinishAfterClose(tool.app(), tool.view(), std::chrono::milliseconds(300));
    QCOMPARE(hand.seen().size(), size_t{1});
    QCOMPARE(hand.seen()[0].title, QString::fromUtf8("修改没有保存到原文件！"));
    const QString text = hand.seen()[0].text;
    const QString lead = QString::fromUtf8("data\\jg-1.txt 无法写入，最后的修改另存为：\n");
    QVERIFY2(text.startsWith(lead), qPrintable(text));
    const QString copy = text.mid(lead.size());
    QVERIFY2(copy.startsWith(QString::fromUtf8("data\\jg-1.txt.未保存-")) &&
                 copy.endsWith(QString::fromUtf8(".txt")),
             qPrintable(copy));
    // The new file holds the box's bytes; the held file is as it was.
    QCOMPARE(ReadBytes(tool.DataPath(copy.mid(5).toStdString())), "c" + kHeld);
    QCOMPARE(ReadBytes(tool.DataPath("jg-1.txt")), kHeld);
    layer.Release("jg-1.txt");
  }
};

QTEST_MAIN(HeldFileWindowTest)
#include "held_file_window_test.moc"
