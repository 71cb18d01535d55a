// The settings window: opened by the press of 软件配置, the file written at every change but not by
// the opening, the line count checked on every way of closing, modal while workers go on.
#include "ui/settings_window.h"

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <memory>

#include "testing/saver_hold.h"
#include "text/gbk.h"
#include "ui/box_codec.h"
#include "ui/keyword_box.h"
#include "ui/tests/ui_test_support.h"

using namespace kw;

namespace {

const QString kSavedText = QString::fromUtf8("配制文件已经保存！\n\n重启软件即可生效！");
const QString kSavedTitle = QString::fromUtf8("配制文件保存成功！");
const QString kWrongTitle = QString::fromUtf8("配制文件的 行数不对！");
const QString kSaveFailedText = QString::fromUtf8(
    "配制文件保存失败！\n\n无法写入 data\\vexlo.txt，最后的修改还没有保存！\n\n文件可以写入时会"
    "自动保存；关闭软件时仍然无法写入的话，修改将另存在它旁边。");

QString WrongCountText(int count) {
  return QString::fromUtf8(
             "配制文件的 正确行数是 23 行！\n\n现在是 \"%1\"行！【看一下是否有空行】"
             "\n\n如果你现在重启软件的话，将会产生不可预知的错误，建议您立即重设！")
      .arg(count);
}

SettingsWindow* OpenWindow() {
  return qobject_cast<SettingsWindow*>(QApplication::activeModalWidget());
}

// Closes the window without its check if a failed step left it open.
struct CloseIfOpen {
  SettingsWindow* window;
  ~CloseIfOpen() {
    if (QTest::currentTestFailed() && window && window->isVisible()) window->done(0);
  }
};

// Opens the settings window as the button does and runs act on it while it is open; act must
// close it. Returns when the window has closed.
void WithSettingsWindow(Tool& tool, const std::function<void(SettingsWindow*)>& act) {
  bool acted = false;
  QTimer::singleShot(0, [&] {
    SettingsWindow* window = OpenWindow();
    QVERIFY(window);
    CloseIfOpen guard{window};
    acted = true;
    act(window);
  });
  OpenSettingsWindow(tool.app(), &tool.window());
  QVERIFY(acted);
  QVERIFY(!OpenWindow());
}

KeywordBox* Box(SettingsWindow* window) {
  return window->findChild<KeywordBox*>(QString::fromUtf8("配制编辑框"));
}

}  // namespace

class SettingsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void thePressOpensItAtOnceAndClosingA23LineFileKeepsIt() {
    // Bytes after a NUL are not shown, and the mere opening doesn't cut them off.
    const std::string file = SettingsText() + std::string("\0tail", 5);
    Tool tool([&](const std::string& data) { WriteBytes(data + "/vexlo.txt", file); });
    tool.Show();
    MessageHand hand(QMessageBox::Ok);
    auto* button = tool.Control<QPushButton>("软件配置");
    bool openBeforeRelease = false;
    QTimer::singleShot(0, [&] {
      SettingsWindow* window = OpenWindow();
      QVERIFY(window);
      CloseIfOpen guard{window};
      openBeforeRelease = true;
      QCOMPARE(window->windowTitle(), QString::fromUtf8("软件配置界面"));
      QCOMPARE(window->frameGeometry().size(), QSize(200, 437));
      QCOMPARE(window->minimumSize(), window->maximumSize());
      QCOMPARE(Box(window)->model().Bytes(), SettingsText());
      QCOMPARE(Box(window)->toolTip(),
               QString::fromUtf8("修改后关闭自动保存\n\n千万要随意修改否则程序会出错！"));
      QCOMPARE(Box(window)->toolTipDuration(), 3000);
      QCOMPARE(window->findChild<QLabel*>(QString::fromUtf8("标签2"))->text(),
               QString::fromUtf8("前 3 行，不要动"));
      QTest::keyClick(Box(window), Qt::Key_Escape);  // Esc, also from the box
    });
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(openBeforeRelease);
    QTest::mouseRelease(button, Qt::LeftButton);
    QVERIFY(!button->isDown());
    QCOMPARE(hand.seen().size(), size_t{1});
    QCOMPARE(hand.seen()[0].text, kSavedText);
    QCOMPARE(hand.seen()[0].title, kSavedTitle);
    QCOMPARE(tool.DataBytes("vexlo.txt"), file);
  }

  void theKeyboardDoesNotOpenIt() {
    Tool tool;
    tool.Show();
    bool opened = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      if (SettingsWindow* window = OpenWindow()) {
        opened = true;
        window->done(0);
      }
    });
    watch.start(5);
    MessageHand hand(QMessageBox::Ok);
    auto* button = tool.Control<QPushButton>("软件配置");
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::qWait(50);
    QVERIFY(!opened);
  }

  void aFileOf24LinesIsReportedWhateverTheAnswer() {
    Tool tool(
        [](const std::string& data) { WriteBytes(data + "/vexlo.txt", SettingsText() + "\r\n"); });
    for (auto press : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
      MessageHand hand(press);
      WithSettingsWindow(tool, [](SettingsWindow* window) { window->close(); });
      QCOMPARE(hand.seen().size(), size_t{1});
      QCOMPARE(hand.seen()[0].text, WrongCountText(24));
      QCOMPARE(hand.seen()[0].title, kWrongTitle);
    }
  }

  void everyChangeRewritesTheFileAtOnce() {
    Tool tool;
    const Text caption = EncodeFromBox(tool.Control<QRadioButton>("分类1")->text());
    MessageHand hand(QMessageBox::Ok);
    WithSettingsWindow(tool, [&](SettingsWindow* window) {
      KeywordBox* box = Box(window);
      box->setFocus();
      box->setCursorPosition(3, box->lineLength(3) - 1);  // the end of line 4, before its break
      QTest::keyClicks(box, "X");
      Text expected = SettingsText();
      expected.insert(expected.find("c1\r\n") + 2, "X");
      QCOMPARE(tool.DataBytes("vexlo.txt"), expected);
      // The main window keeps its captions until the next load of the settings.
      QCOMPARE(EncodeFromBox(tool.Control<QRadioButton>("分类1")->text()), caption);
      window->close();
    });
    QCOMPARE(hand.seen()[0].text, kSavedText);

    // Deleting everything leaves an empty file, counted 0.
    WithSettingsWindow(tool, [&](SettingsWindow* window) {
      Box(window)->setFocus();
      Box(window)->selectAll();
      QTest::keyClick(Box(window), Qt::Key_Delete);
      QCOMPARE(tool.DataBytes("vexlo.txt"), std::string());
      QTest::keyClick(window, Qt::Key_Escape);
    });
    QCOMPARE(hand.seen()[1].text, WrongCountText(0));
  }

  void aMissingFileIsCreatedEmptyAndCountsZero() {
    Tool tool([](const std::string&) {});
    MessageHand hand(QMessageBox::Ok);
    WithSettingsWindow(tool, [&](SettingsWindow* window) {
      QVERIFY(tool.WaitForSaves());
      QVERIFY(FileExists(tool.DataPath("vexlo.txt")));
      QCOMPARE(Box(window)->model().Bytes(), Text());
      window->close();
    });
    QCOMPARE(hand.seen()[0].text, WrongCountText(0));
  }

  // A write that fails is never reported as saved, and the edit reaches the file once it can be
  // written, with no other key; a file that can't be read is not emptied by the opening.
  void aFailedWriteIsNeverReportedAsSaved() {
    Tool tool;
    const std::string path = tool.DataPath("vexlo.txt");
    MessageHand hand(QMessageBox::Ok);
    WithSettingsWindow(tool, [&](SettingsWindow* window) {
      QVERIFY(::chmod(path.c_str(), 0444) == 0);
      Box(window)->setFocus();
      QTest::keyClicks(Box(window), "X");
      window->close();
    });
    QCOMPARE(tool.DataBytes("vexlo.txt"), SettingsText());
    QCOMPARE(hand.seen().size(), size_t{1});
    QCOMPARE(hand.seen()[0].text, kSaveFailedText);
    QCOMPARE(hand.seen()[0].title, QString::fromUtf8("配制文件保存失败！"));
    QVERIFY(::chmod(path.c_str(), 0644) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(path), "X" + SettingsText(), 20000);
    WriteBytes(path, SettingsText());

    QVERIFY(::chmod(path.c_str(), 0200) == 0);
    WithSettingsWindow(tool, [&](SettingsWindow* window) {
      QCOMPARE(Box(window)->model().Bytes(), Text());
      window->close();
    });
    QVERIFY(::chmod(path.c_str(), 0644) == 0);
    QCOMPARE(tool.DataBytes("vexlo.txt"), SettingsText());
  }

  // An edit asks for its save and goes on; closing waits until the save is made and tells what
  // became of it.
  void closingTellsWhatBecameOfTheLastEditsSave() {
    Tool tool;
    const std::string path = tool.DataPath("vexlo.txt");
    MessageHand hand(QMessageBox::Ok);
    WithSettingsWindow(tool, [&](SettingsWindow* window) {
      // The saver waits until this scope ends, however it ends.
      SaverHold hold(tool.app().saver);
      QVERIFY(::chmod(path.c_str(), 0444) == 0);
      Box(window)->setFocus();
      QTest::keyClicks(Box(window), "X");
      QCOMPARE(ReadBytes(path), SettingsText());
      window->close();
      QTest::qWait(20);
      QVERIFY(window->isVisible());
      QVERIFY(hand.seen().empty());
    });
    QCOMPARE(hand.seen().size(), size_t{1});
    QCOMPARE(hand.seen()[0].text, kSaveFailedText);
    QVERIFY(::chmod(path.c_str(), 0644) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(path), "X" + SettingsText(), 20000);
  }

  // A file that is there but can't be read opens as an empty box and is never replaced by what
  // is typed into it; closing says so.
  void aFileThatCantBeReadIsNotReplacedByTyping() {
    Tool tool;
    const std::string path = tool.DataPath("vexlo.txt");
    QVERIFY(::chmod(path.c_str(), 0200) == 0);
    struct stat before {};
    QVERIFY(::stat(path.c_str(), &before) == 0);
    MessageHand hand(QMessageBox::Ok);
    WithSettingsWindow(tool, [&](SettingsWindow* window) { window->close(); });
    WithSettingsWindow(tool, [&](SettingsWindow* window) {
      QCOMPARE(Box(window)->model().Bytes(), Text());
      Box(window)->setFocus();
      QTest::keyClicks(Box(window), "X");
      QCOMPARE(Box(window)->model().Bytes(), Text("X"));
      window->close();
    });
    struct stat after {};
    QVERIFY(::stat(path.c_str(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode & 07777, mode_t{0200});
    QCOMPARE(hand.seen().size(), size_t{2});
    QCOMPARE(hand.seen()[0].text,
             QString::fromUtf8(
                 "配制文件读取失败！\n\n无法读取 data\\vexlo.txt，文件保持原样，没有改动！"));
    QCOMPARE(hand.seen()[0].title, QString::fromUtf8("配制文件读取失败！"));
    QCOMPARE(hand.seen()[1].text, kSaveFailedText);
    QVERIFY(::chmod(path.c_str(), 0644) == 0);
    QCOMPARE(tool.DataBytes("vexlo.txt"), SettingsText());
  }

  void itIsModalWhileWorkersKeepWritingToTheMainWindow() {
    Tool tool;
    tool.Show();
    MessageHand hand(QMessageBox::Ok);
    tool.view().SetResultText("");
    std::atomic<bool> done{false};
    WithSettingsWindow(tool, [&](SettingsWindow* window) {
      tool.app().startWorker([&] {
        for (int i = 0; i < 20; ++i) tool.view().AppendResultText("k\r\n");
        done = true;
      });
      // The window's thread serves the worker from the settings window's own loop.
      QTimer* poll = new QTimer(window);
      connect(poll, &QTimer::timeout, window, [&, window, poll] {
        if (!done) return;
        poll->stop();
        std::string twenty;
        for (int i = 0; i < 20; ++i) twenty += "k\r\n";
        QCOMPARE(tool.DataBytes("jg-1.txt"), twenty);
        // The main window takes no input meanwhile.
        tool.ClickAsUser("分类2");
        QVERIFY(!tool.Control<QRadioButton>("分类2")->isChecked());
        window->close();
      });
      poll->start(5);
    });
    QVERIFY(done);
    QCOMPARE(hand.seen().size(), size_t{1});
    // The same click reaches the main window once the settings window is closed.
    tool.ClickAsUser("分类2");
    QVERIFY(tool.Control<QRadioButton>("分类2")->isChecked());
  }
};

QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
