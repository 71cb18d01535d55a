// A category's files read beside the window's thread, driven through the real window: the window
// answers meanwhile, and whatever the user does before the files are shown applies to the category
// being opened, as it would once shown; a close meanwhile leaves its files as they are.
#include <QAbstractButton>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <thread>

#include "files/file_names.h"
#include "text/gbk.h"
#include "ui/closing.h"
#include "ui/keyword_box.h"
#include "ui/tests/ui_test_support.h"

using namespace kw;

namespace {

const Text kSeeds1 = Gbk("鞋\r\n");
const Text kResults1 = Gbk("男鞋\r\n衣服\r\n男鞋\r\n女鞋\r\n");
const Text kResults3 = "three\r\nthree\r\nthird\r\n";

// Category 1 with seeds and a list with a repeated line; category 3 with a list alone (its seed
// file missing); category 4 with no files.
void Prepare(const std::string& data) {
  WriteBytes(data + "/vexlo.txt", SettingsText("1", "0"));
  WriteBytes(data + "/zz-1.txt", kSeeds1);
  WriteBytes(data + "/jg-1.txt", kResults1);
  WriteBytes(data + "/jg-3.txt", kResults3);
}

// Opens the gate a moment later from a thread of its own, while the window's thread waits in an
// action for the read the gate holds.
class OpenLater {
 public:
  explicit OpenLater(Gate& gate)
      : thread_([&gate] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          gate.Open();
        }) {}
  ~OpenLater() { thread_.join(); }

 private:
  std::thread thread_;
};

void Click(Tool& tool, const char* control) {
  QTest::mouseClick(tool.Control<QAbstractButton>(control), Qt::LeftButton);
}

}  // namespace

class CategoryReadTest : public QObject {
  Q_OBJECT

 private slots:
  // The click returns before the files are read: the window goes on serving its events, the
  // category opened before stays shown and current, and the new one shows once read.
  void theWindowAnswersWhileACategoryIsRead() {
    Tool tool(Prepare);
    tool.Show();
    Gate gate;
    tool.HoldWorkers(gate);
    Click(tool, "分类3");
    QVERIFY(tool.Control<QRadioButton>("分类3")->isChecked());
    QTest::qWait(50);  // the event loop runs while the read is held
    QCOMPARE(tool.view().ResultText(), kResults1);
    QCOMPARE(tool.view().SeedText(), kSeeds1);
    QVERIFY(!FileExists(tool.DataPath("zz-3.txt")));
    gate.Open();
    QVERIFY(tool.WaitForCategory());
    QCOMPARE(tool.view().ResultText(), kResults3);
    QCOMPARE(tool.view().SeedText(), Text());
    QCOMPARE(tool.DataBytes("zz-3.txt"), std::string());  // created empty, as a load does
    QCOMPARE(tool.DataBytes("jg-3.txt"), kResults3);
    QCOMPARE(tool.DataBytes("jg-1.txt"), kResults1);
    QCOMPARE(tool.app().state.resultPath, FileName("data\\jg-3.txt"));
  }

  // Whatever the user does while category 3's files are read waits for them and applies to
  // category 3: nothing typed is lost or lands in category 1's files, a run works on category 3's
  // boxes, and what a worker appends meanwhile follows category 3's list.
  void whatTheUserDoesDuringAReadAppliesToTheCategoryRead() {
    struct Case {
      const char* what;
      std::function<void(Tool&)> act;
      std::function<void(Tool&)> check;
    };
    const Case cases[] = {
        {"a key in the seed box",
         [](Tool& tool) { QTest::keyClicks(tool.Control<KeywordBox>("关键词编辑框"), "x"); },
         [](Tool& tool) {
           QCOMPARE(tool.view().SeedText(), Text("x"));
           QCOMPARE(tool.DataBytes("zz-3.txt"), std::string("x"));
         }},
        {"a key in the result box",
         [](Tool& tool) { QTest::keyClicks(tool.Control<KeywordBox>("一级结果框"), "y"); },
         [](Tool& tool) {
           QCOMPARE(tool.view().ResultText(), "y" + kResults3);
           QCOMPARE(tool.DataBytes("jg-3.txt"), "y" + kResults3);
         }},
        {"another category",
         [](Tool& tool) {
           Click(tool, "分类4");
           QVERIFY(tool.WaitForCategory());
         },
         [](Tool& tool) {
           QCOMPARE(tool.view().ResultText(), Text());
           QCOMPARE(tool.app().state.resultPath, FileName("data\\jg-4.txt"));
           QCOMPARE(tool.DataBytes("zz-3.txt"), std::string());  // category 3 was shown on the way
           QCOMPARE(tool.DataBytes("jg-3.txt"), kResults3);
           QCOMPARE(tool.DataBytes("jg-4.txt"), std::string());
         }},
        {"the crawl's start",
         [](Tool& tool) {
           MessageHand hand(QMessageBox::Ok);
           Click(tool, "开始抓取");
           QVERIFY(hand.WaitFor(1));
           // Category 3 has no seeds: the crawl does not start, its list stays.
           QCOMPARE(hand.seen()[0].title, QString::fromUtf8("关键词长度不对"));
         },
         [](Tool& tool) { QCOMPARE(tool.DataBytes("jg-3.txt"), kResults3); }},
        {"duplicate removal",
         [](Tool& tool) {
           MessageHand hand(QMessageBox::Ok);
           Click(tool, "去除重复");
           QVERIFY(tool.WaitForWorkers());
         },
         [](Tool& tool) {
           QCOMPARE(tool.view().ResultText(), Text("three\r\nthird\r\n"));
           QCOMPARE(tool.DataBytes("jg-3.txt"), std::string("three\r\nthird\r\n"));
         }},
        {"a worker's appends",
         [](Tool& tool) {
           std::thread([&] { tool.view().AppendResultText("found\r\n"); }).join();
           QTest::qWait(20);  // taken by the window's thread, held back
           QCOMPARE(tool.view().ResultText(), kResults1);
           QVERIFY(tool.WaitForCategory());
         },
         [](Tool& tool) {
           QCOMPARE(tool.view().ResultText(), kResults3 + "found\r\n");
           QCOMPARE(tool.DataBytes("jg-3.txt"), kResults3 + "found\r\n");
         }},
    };
    for (const Case& c : cases) {
      Tool tool(Prepare);
      tool.Show();
      Gate gate;
      tool.HoldWorkers(gate);
      Click(tool, "分类3");
      {
        OpenLater open(gate);
        c.act(tool);
      }
      QVERIFY2(tool.WaitForCategory(), c.what);
      c.check(tool);
      QVERIFY2(tool.DataBytes("jg-1.txt") == kResults1, c.what);
      QVERIFY2(tool.DataBytes("zz-1.txt") == kSeeds1, c.what);
      if (QTest::currentTestFailed()) qWarning("failed for %s", c.what);
    }
  }

  // The window closed while category 3's files are read: they are never shown, and nothing writes
  // them (no missing file is created, no box of category 1 is saved over them); the boxes keep
  // category 1, and what a worker appended meanwhile reaches its box and file.
  void aCloseDuringAReadLeavesItsFilesAlone() {
    Tool tool(Prepare);
    tool.Show();
    QTest::keyClicks(tool.Control<KeywordBox>("关键词编辑框"), "k");
    Gate gate;
    tool.HoldWorkers(gate);
    Click(tool, "分类3");
    std::thread([&] { tool.view().AppendResultText("late\r\n"); }).join();
    QTest::qWait(20);
    tool.window().close();
    gate.Open();
    QVERIFY(tool.WaitForWorkers());
    FinishAfterClose(tool.app(), tool.view(), std::chrono::milliseconds(300));
    QVERIFY(!FileExists(tool.DataPath("zz-3.txt")));
    QCOMPARE(tool.DataBytes("jg-3.txt"), kResults3);
    QCOMPARE(tool.DataBytes("zz-1.txt"), "k" + kSeeds1);
    QCOMPARE(tool.DataBytes("jg-1.txt"), kResults1 + "late\r\n");
    QCOMPARE(tool.app().state.resultPath, FileName("data\\jg-1.txt"));
  }
};

QTEST_MAIN(CategoryReadTest)
#include "category_read_test.moc"
