// The real main window driven by object name: its start-up state and layout, and every row of its
// event table reaching the tool's procedures.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <functional>
#include <thread>

#include "text/gbk.h"
#include "ui/box_codec.h"
#include "ui/keyword_box.h"
#include "ui/platform.h"
#include "ui/tests/ui_test_support.h"

using namespace kw;

namespace {

std::vector<Text> Captions() {
  std::vector<Text> captions;
  for (int n = 1; n <= 20; ++n) captions.push_back(Gbk("类") + std::to_string(n));
  return captions;
}

void Prepare(const std::string& data) {
  WriteBytes(data + "/vexlo.txt", SettingsText("2", "3000", Captions()));
  WriteBytes(data + "/zz-1.txt", Gbk("鞋\r\n"));
  WriteBytes(data + "/jg-1.txt", Gbk("男鞋\r\n衣服\r\n男鞋\r\n女鞋\r\n"));
  WriteBytes(data + "/jg-3.txt", "three\r\n");
}

Text Shown(QWidget* control) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    return EncodeFromBox(button->text());
  }
  return {};
}

// Chooses item index from the combo's open list, as the user does with the keyboard.
void ChooseFromList(QComboBox* combo, int index) {
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  QVERIFY(QTest::qWaitForWindowExposed(list->window()));
  list->setCurrentIndex(combo->model()->index(index, 0));
  QTest::keyClick(list, Qt::Key_Return);
  QTRY_VERIFY(!list->isVisible());
}

// Opens a box's context menu with a right click, as the user does.
QMenu* OpenEditMenu(KeywordBox* box) {
  const QPoint at(10, 10);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->viewport()->mapToGlobal(at));
  QApplication::sendEvent(box->viewport(), &event);
  auto* menu = box->findChild<QMenu*>(QString::fromUtf8("编辑菜单"));
  if (menu && !QTest::qWaitForWindowExposed(menu)) return nullptr;
  return menu;
}

// The menu's items: their texts with their keys, and whether each is enabled (1) or not (0).
QString Items(QMenu* menu) {
  QStringList items;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      items << "|";
    } else {
      items << action->text() + " " + action->shortcut().toString() + " " +
                   (action->isEnabled() ? "1" : "0");
    }
  }
  return items.join(' ');
}

// Chooses an item of the open menu by its underlined letter (or closes it with Esc); the menu
// closes and goes.
void Choose(QMenu* menu, Qt::Key key) {
  QPointer<QMenu> open(menu);
  QTest::keyClick(menu, key);
  QTRY_VERIFY(!open);
}

LineList SettingsLines(Tool& tool) {
  return SplitLines(tool.DataBytes("vexlo.txt"));
}

}  // namespace

// Takes the place of the desktop's handler for addresses while it lives.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  UrlCatcher() {
    for (const char* scheme : {"file", "http", "https"}) {
      QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
  }
  ~UrlCatcher() override {
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  std::vector<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls.push_back(url); }
};

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startsCentredWithTheSettingsAndTheWelcome() {
    Tool tool(Prepare);
    tool.Show();
    MainWindow& window = tool.window();
    QCOMPARE(window.windowTitle(), QString::fromUtf8(" 览川 相关关键词多层抓取 工具 -- 墨栎 V1.3"));
    QCOMPARE(window.frameGeometry().size(), QSize(600, 500));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    const QPoint centre = window.screen()->availableGeometry().center();
    QVERIFY((window.frameGeometry().center() - centre).manhattanLength() <= 2);

    QCOMPARE(tool.Status(),
             Gbk("  当前状态： 欢迎使用墨栎 览川热门关键词括展工具，系统已经启动完毕！"));
    auto* depth = tool.Control<QComboBox>("层次组合框");
    auto* delay = tool.Control<QComboBox>("延时组合框");
    QCOMPARE(depth->currentText(), QString("2"));
    QCOMPARE(delay->currentText(), QString("3000"));
    QCOMPARE(depth->count(), 15);
    QCOMPARE(depth->itemText(14), QString("15"));
    QCOMPARE(delay->count(), 9);
    QCOMPARE(delay->itemText(0), QString("1000"));
    QCOMPARE(delay->itemText(8), QString("9000"));
    QCOMPARE(depth->currentIndex(), -1);
    for (int n = 1; n <= 20; ++n) {
      auto* radio = tool.Control<QRadioButton>(QStringLiteral("分类%1").arg(n).toUtf8());
      QVERIFY(radio);
      QCOMPARE(Shown(radio), Captions()[n - 1]);
      QCOMPARE(radio->isChecked(), n == 1);
    }
    QCOMPARE(tool.view().SeedText(), Gbk("鞋\r\n"));
    QCOMPARE(tool.view().ResultText(), Gbk("男鞋\r\n衣服\r\n男鞋\r\n女鞋\r\n"));
  }

  void everyControlStandsAtItsPlace() {
    Tool tool(Prepare);
    struct Place {
      const char* name;
      QRect rect;
    } places[] = {
        {"分组框1", {2, 6, 208, 350}},     {"关键词编辑框", {5, 22, 202, 331}},
        {"分组框2", {368, 6, 224, 440}},   {"一级结果框", {371, 22, 218, 421}},
        {"分组框3", {214, 6, 150, 350}},   {"层次标签", {218, 29, 88, 20}},
        {"层次组合框", {312, 29, 49, 20}}, {"延时标签", {218, 52, 88, 20}},
        {"延时组合框", {312, 52, 49, 20}}, {"分类1", {218, 85, 68, 18}},
        {"分类2", {290, 85, 68, 18}},      {"分类19", {218, 265, 68, 18}},
        {"分类20", {290, 265, 68, 18}},    {"软件配置", {218, 295, 68, 24}},
        {"结果提纯", {292, 295, 68, 24}},  {"去除重复", {218, 326, 68, 24}},
        {"开始抓取", {292, 326, 68, 24}},  {"分组框4", {2, 359, 362, 85}},
        {"标签1", {10, 371, 346, 16}},     {"标签2", {10, 388, 346, 16}},
        {"标签3", {10, 405, 346, 16}},     {"简单超文本框", {10, 424, 346, 16}},
        {"当前状态", {-2, 449, 598, 18}},
    };
    for (const Place& place : places) {
      QWidget* control = tool.Control(place.name);
      QVERIFY2(control, place.name);
      QCOMPARE(control->geometry(), place.rect);
      QVERIFY(control->isVisibleTo(&tool.window()));
    }
    QCOMPARE(tool.Control<QGroupBox>("分组框3")->title(), QString::fromUtf8("相关设制项"));
    QCOMPARE(tool.Control<QLabel>("标签1")->palette().color(QPalette::WindowText),
             QColor(46, 117, 143));
    QCOMPARE(tool.Control<QLabel>("层次标签")->palette().color(QPalette::WindowText),
             QColor(96, 96, 96));
    QCOMPARE(tool.Control<QLineEdit>("当前状态")->palette().color(QPalette::Text),
             QColor(128, 128, 128));
    QCOMPARE(tool.Control<QPushButton>("开始抓取")->font().pixelSize(), 12);
    QCOMPARE(tool.Control<QPushButton>("开始抓取")->font().family(), QString::fromUtf8("宋体"));
  }

  // Whatever its caption, a category button is 68 x 18 and takes a click anywhere on it; a long
  // caption is cut at the button's edge.
  void categoryButtonsTakeClicksOverTheirWholeArea() {
    std::vector<Text> captions = Captions();
    captions[2] = "a";
    captions[3] = Gbk("服装鞋帽");
    captions[4] = Gbk("一个很长很长很长的分类名称");
    Tool tool([&](const std::string& data) {
      Prepare(data);
      WriteBytes(data + "/vexlo.txt", SettingsText("2", "3000", captions));
      WriteBytes(data + "/jg-4.txt", "four\r\n");
      WriteBytes(data + "/jg-5.txt", "five\r\n");
    });
    tool.Show();
    const std::pair<const char*, Text> cases[] = {
        {"分类3", "three\r\n"}, {"分类4", "four\r\n"}, {"分类5", "five\r\n"}};
    for (const QPoint& at : {QPoint(66, 9), QPoint(0, 0), QPoint(67, 17)}) {
      for (const auto& [name, result] : cases) {
        auto* radio = tool.Control<QRadioButton>(name);
        QCOMPARE(radio->size(), QSize(68, 18));
        tool.Control<QRadioButton>("分类1")->click();
        QTest::mouseClick(radio, Qt::LeftButton, {}, at);
        QVERIFY2(radio->isChecked(), name);
        QVERIFY(tool.WaitForCategory());
        QCOMPARE(tool.view().ResultText(), result);
      }
    }
    // The long caption would need more room than the button has: it is cut, the button stays.
    QVERIFY(tool.Control<QRadioButton>("分类5")->sizeHint().width() > 68);
  }

  // The two buttons in the Song face read as dark as their neighbours in the other face: a
  // thin grey caption looks like a disabled button.
  void theSongCaptionsAreAsDarkAsTheirNeighbours() {
    Tool tool(Prepare);
    tool.Show();
    QVERIFY(QFontInfo(tool.Control("去除重复")->font()).family().contains("UMing"));
    // The darkest pixel of a caption (sum of its channels) and how many pixels are near black.
    auto ink = [&](const char* name) {
      const QImage image = tool.Control(name)->grab().toImage();
      int darkest = 3 * 255, dark = 0;
      for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 4; x < image.width() - 4; ++x) {
          const QRgb p = image.pixel(x, y);
          const int sum = qRed(p) + qGreen(p) + qBlue(p);
          darkest = std::min(darkest, sum);
          if (sum < 3 * 96) ++dark;
        }
      }
      return std::pair(darkest, dark);
    };
    const auto [configDarkest, configDark] = ink("软件配置");
    const auto [refineDarkest, refineDark] = ink("结果提纯");
    for (const char* song : {"去除重复", "开始抓取"}) {
      const auto [darkest, dark] = ink(song);
      QVERIFY2(darkest <= std::max(configDarkest, refineDarkest) + 3 * 8,
               qPrintable(QString("%1: darkest %2").arg(song).arg(darkest)));
      QVERIFY2(dark * 4 >= std::min(configDark, refineDark) * 3,
               qPrintable(QString("%1: %2 dark pixels").arg(song).arg(dark)));
    }
  }

  void tipsCarryTheirTextsAndTimes() {
    Tool tool(Prepare);
    const std::pair<const char*, const char*> tips[] = {
        {"层次标签", "一般情况下选择1-2层即可抓取很多了！"},
        {"延时标签",
         "这是和览川官方系统网站的 链接延时设置\n\n1000=1秒，一般的网速 2-5秒比较合适！"},
        {"软件配置", "此功能用于设制二十项关键词分类的名称等！"},
        {"结果提纯", "分析抓取到的结果\n\n未包含种子关键词的将被过虑删除！"},
        {"去除重复", "分析抓取到的结果，过虑重复的括展关键词！"},
        {"开始抓取", "开始按照预设的种子进行抓取工作"},
        {"关键词编辑框", "在此录入种子关键词\n\n一行一个！"},
        {"一级结果框", "鼠标左键双击，即可复制内容！"},
        {"简单超文本框", "点击下载更多实用软件！"},
    };
    for (const auto& [name, text] : tips) {
      QCOMPARE(tool.Control(name)->toolTip(), QString::fromUtf8(text));
      QCOMPARE(tool.Control(name)->toolTipDuration(), 5000);
    }
    QCOMPARE(tool.window().style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 600);
  }

  void aCategoryClickLoadsItsFilesAlsoWhenChecked() {
    Tool tool(Prepare);
    tool.Show();
    const Text welcome = tool.Status();
    auto* category3 = tool.Control<QRadioButton>("分类3");
    QTest::mouseClick(category3, Qt::LeftButton);
    QVERIFY(category3->isChecked());
    QVERIFY(!tool.Control<QRadioButton>("分类1")->isChecked());
    QVERIFY(tool.WaitForCategory());  // the files are read beside the window's thread
    QCOMPARE(tool.view().SeedText(), Text());
    QCOMPARE(tool.view().ResultText(), Text("three\r\n"));
    QVERIFY(tool.WaitForSaves());
    QVERIFY(FileExists(tool.DataPath("zz-3.txt")));  // created empty by the load
    QCOMPARE(tool.DataBytes("zz-3.txt"), std::string());
    QCOMPARE(tool.Status(), welcome);
    // The checked category clicked again reloads its files.
    WriteBytes(tool.DataPath("jg-3.txt"), "changed\r\n");
    QTest::mouseClick(category3, Qt::LeftButton);
    QVERIFY(tool.WaitForCategory());
    QCOMPARE(tool.view().ResultText(), Text("changed\r\n"));
  }

  void pressingABoxShowsItsHint() {
    Tool tool(Prepare);
    tool.Show();
    QTest::mousePress(tool.Control<KeywordBox>("关键词编辑框")->viewport(), Qt::LeftButton);
    QCOMPARE(tool.Status(), Gbk("  当前状态： 双击此处 即可复制 种子关键词的内容 ！"));
    QTest::mouseRelease(tool.Control<KeywordBox>("关键词编辑框")->viewport(), Qt::LeftButton);
    QTest::mousePress(tool.Control<KeywordBox>("一级结果框")->viewport(), Qt::LeftButton);
    QCOMPARE(tool.Status(),
             Gbk("  当前状态： 双击此处、即可复制、已经抓取到的、这些括展关键词、的内容 ！"));
    QTest::mouseRelease(tool.Control<KeywordBox>("一级结果框")->viewport(), Qt::LeftButton);
  }

  void aDoubleClickCopiesTheWholeBox() {
    Tool tool(Prepare);
    tool.Show();
    MessageHand hand(QMessageBox::Ok);
    QTest::mouseDClick(tool.Control<KeywordBox>("关键词编辑框")->viewport(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("鞋\n"));
    QCOMPARE(hand.seen().size(), size_t{1});
    QCOMPARE(hand.seen()[0].text, QString::fromUtf8("已经将 种子关键词结果 存放在剪切版中"));
    QCOMPARE(hand.seen()[0].title, QString::fromUtf8("剪切关键词成功！"));
    QCOMPARE(tool.Status(), Gbk("  当前状态： 剪切 种子关键词到剪切版 成功！"));
    QCOMPARE(tool.view().SeedText(), Gbk("鞋\r\n"));  // the copy changed nothing

    // The empty result box: an empty clipboard, reported as a success.
    tool.view().SetResultText("");
    QTest::mouseDClick(tool.Control<KeywordBox>("一级结果框")->viewport(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QCOMPARE(hand.seen().size(), size_t{2});
    QCOMPARE(hand.seen()[1].text, QString::fromUtf8("已经将 括展关键词结果 存放在剪切版中"));
    QCOMPARE(tool.Status(), Gbk("  当前状态： 剪切 括展关键词到剪切版 成功！"));
  }

  // An action of the user sees every append a worker made before it, however many wait in the
  // queue: blocks a crawl found for category 1 land in category 1's box and file, the crawl's
  // start empties them away, the copy holds them.
  void aUsersActionTakesTheAppendsQueuedBeforeIt() {
    struct Action {
      const char* what;
      std::function<void(Tool&)> act;
      std::function<void(Tool&, const Text& blocks)> check;
    };
    const Text before = Gbk("男鞋\r\n衣服\r\n男鞋\r\n女鞋\r\n");
    const std::vector<Action> actions = {
        {"a category click",
         [](Tool& tool) { QTest::mouseClick(tool.Control<QRadioButton>("分类3"), Qt::LeftButton); },
         [&](Tool& tool, const Text& blocks) {
           QVERIFY(tool.WaitForCategory());
           QCOMPARE(tool.DataBytes("jg-1.txt"), before + blocks);
           QCOMPARE(tool.view().ResultText(), Text("three\r\n"));
           QCOMPARE(tool.DataBytes("jg-3.txt"), std::string("three\r\n"));
         }},
        {"the crawl's start",
         [](Tool& tool) {
           tool.app().state.delayText.Set("0");
           tool.Control<QAbstractButton>("开始抓取")->click();
         },
         [](Tool& tool, const Text&) {
           QVERIFY(tool.WaitForWorkers());
           QCOMPARE(tool.view().ResultText(), Text());
           QCOMPARE(tool.DataBytes("jg-1.txt"), std::string());
         }},
        {"a double-click copy",
         [](Tool& tool) {
           QTest::mouseDClick(tool.Control<KeywordBox>("一级结果框")->viewport(), Qt::LeftButton);
         },
         [&](Tool&, const Text& blocks) {
           QCOMPARE(EncodeFromBox(QGuiApplication::clipboard()->text()), before + blocks);
         }},
    };
    for (const Action& action : actions) {
      Tool tool(Prepare);
      tool.Show();
      MessageHand hand(QMessageBox::Ok);
      // Twelve blocks queued by a worker while the window's thread serves nothing: every one of
      // the calls has returned before the action.
      Text blocks;
      for (int i = 0; i < 12; ++i) blocks += "block " + std::to_string(i) + "\r\n";
      std::thread worker([&] {
        for (int i = 0; i < 12; ++i)
          tool.view().AppendResultText("block " + std::to_string(i) + "\r\n");
      });
      worker.join();
      action.act(tool);
      action.check(tool, blocks);
      if (QTest::currentTestFailed()) qWarning("failed for %s", action.what);
    }
  }

  // Pasted pictures of NUL and 0x1A are saved as '?': the file loads whole at the next start.
  void aPastedControlPictureCantCutTheSeedFile() {
    Tool tool(Prepare);
    tool.Show();
    KeywordBox* seeds = tool.Control<KeywordBox>("关键词编辑框");
    seeds->selectAll();
    QGuiApplication::clipboard()->setText(QString::fromUtf8("鞋␀帽\n手机␚"));
    seeds->setFocus();
    seeds->paste();
    const Text saved = Gbk("鞋") + "?" + Gbk("帽\r\n手机") + "?";
    QCOMPARE(tool.DataBytes("zz-1.txt"), saved);
    QTest::mouseClick(tool.Control<QRadioButton>("分类1"), Qt::LeftButton);
    QVERIFY(tool.WaitForCategory());
    QCOMPARE(tool.view().SeedText(), saved);
  }

  void choosingDepthOrDelayFromTheListRewritesTheSettings() {
    Tool tool(Prepare);
    tool.Show();
    ChooseFromList(tool.Control<QComboBox>("层次组合框"), 14);
    QCOMPARE(SettingsLines(tool)[0], Text("15"));
    QCOMPARE(tool.Status(), Gbk("  当前状态： 种子关键词括展深度 更新为 \"15\" ！"));
    QCOMPARE(tool.app().state.depthText.Get(), Text("15"));

    auto* delay = tool.Control<QComboBox>("延时组合框");
    ChooseFromList(delay, 1);
    QCOMPARE(SettingsLines(tool)[1], Text("2000"));
    // The same item again is a choice again.
    WriteBytes(tool.DataPath("vexlo.txt"), SettingsText("15", "1234", Captions()));
    ChooseFromList(delay, 1);
    QCOMPARE(SettingsLines(tool)[1], Text("2000"));
    QCOMPARE(tool.Status(),
             Gbk("  当前状态： 和览川官方系统链接的延时处理时间 更新为 \"2000\" ！"));
  }

  void typingIntoAComboFieldChangesNothing() {
    Tool tool(Prepare);
    tool.Show();
    const std::string before = tool.DataBytes("vexlo.txt");
    const Text status = tool.Status();
    for (const char* name : {"层次组合框", "延时组合框"}) {
      auto* combo = tool.Control<QComboBox>(name);
      combo->lineEdit()->setFocus();
      combo->lineEdit()->selectAll();
      QTest::keyClicks(combo->lineEdit(), "7");
      QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
      tool.Control<KeywordBox>("一级结果框")->setFocus();  // leaving the field
      QCOMPARE(combo->currentText(), QString("7"));
    }
    QCOMPARE(tool.DataBytes("vexlo.txt"), before);
    QCOMPARE(tool.Status(), status);
    QCOMPARE(tool.app().state.depthText.Get(), Text("2"));
  }

  void escapeClosesTheWindowFromTheSeedBox() {
    Tool tool(Prepare);
    tool.Show();
    UrlCatcher desktop;
    QSignalSpy closed(&tool.window(), &MainWindow::closed);
    KeywordBox* seeds = tool.Control<KeywordBox>("关键词编辑框");
    seeds->setFocus();
    QTest::keyClicks(seeds, "x");
    QTest::keyClick(seeds, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!tool.window().isVisible());
    QCOMPARE(tool.DataBytes("zz-1.txt"), "x" + Gbk("鞋\r\n"));
    QVERIFY(desktop.urls.empty());  // no web address is opened on the way out
  }

  // Esc closes the window wherever the focus is: also in an editable combo box's text, on a
  // button, a radio button or the status line.
  void escapeClosesTheWindowFromEveryControl() {
    for (const char* name :
         {"层次组合框", "延时组合框", "开始抓取", "分类1", "当前状态", "一级结果框"}) {
      Tool tool(Prepare);
      tool.Show();
      QSignalSpy closed(&tool.window(), &MainWindow::closed);
      auto* control = tool.Control<QWidget>(name);
      QWidget* focus = control;
      if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit()) {
        focus = combo->lineEdit();
      }
      focus->setFocus();
      QTest::keyClick(focus, Qt::Key_Escape);
      QVERIFY2(closed.count() == 1, name);
      QVERIFY2(!tool.window().isVisible(), name);
    }
  }

  // A box's context menu is the edit menu of the desktop's own edit boxes, in Chinese, with their
  // keys and states; each of its edits reaches the file, also one chosen while a long list that
  // replaced the box's text is still being filled in.
  void theBoxesEditMenuSpeaksChineseAndItsEditsReachTheFile() {
    Tool tool(Prepare);
    tool.Show();
    auto* seeds = tool.Control<KeywordBox>("关键词编辑框");
    seeds->setFocus();
    QGuiApplication::clipboard()->clear();
    const auto items = [](const char* states) {
      const char* texts[] = {
          "撤消(&U) Ctrl+Z", "重做(&R) Ctrl+Y", "|", "剪切(&T) Ctrl+X", "复制(&C) Ctrl+C",
          "粘贴(&P) Ctrl+V", "删除(&D) Del",    "|", "全选(&A) Ctrl+A"};
      QStringList all;
      for (const char* text : texts) {
        all << QString::fromUtf8(text);
        if (*text != '|') all.back() += QString(" ") + *states++;
      }
      return all.join(' ');
    };
    // What the user chooses, and the states the menu shows next.
    struct Step {
      Qt::Key key;
      const char* states;  // undo redo cut copy paste delete select-all, after the choice
      Text file;           // the seed file after the choice
    } steps[] = {
        {Qt::Key_A, "0011011", Gbk("鞋\r\n")},  // all selected: cut, copy and delete
        {Qt::Key_C, "0011111", Gbk("鞋\r\n")},  // the clipboard holds text: paste
        {Qt::Key_D, "1000100", ""},             // deleted: undo, nothing to select
        {Qt::Key_U, "0100101", Gbk("鞋\r\n")},  // undone: redo
        {Qt::Key_R, "1000100", ""},
        {Qt::Key_P, "1000101", Gbk("鞋\r\n")},
        {Qt::Key_A, "1011111", Gbk("鞋\r\n")},
        {Qt::Key_T, "1000100", ""},
    };
    QMenu* menu = OpenEditMenu(seeds);
    QVERIFY(menu);
    QCOMPARE(Items(menu), items("0000001"));
    for (const Step& step : steps) {
      Choose(menu, step.key);
      QCOMPARE(tool.DataBytes("zz-1.txt"), step.file);
      QCOMPARE(EncodeFromBox(seeds->text()), step.file);
      menu = OpenEditMenu(seeds);
      QVERIFY(menu);
      QCOMPARE(Items(menu), items(step.states));
    }
    Choose(menu, Qt::Key_Escape);

    // Paste chosen while a list of megabytes that replaced the result box is filled in.
    auto* results = tool.Control<KeywordBox>("一级结果框");
    results->setFocus();
    QGuiApplication::clipboard()->setText("PASTED\n");
    menu = OpenEditMenu(results);
    QVERIFY(menu);
    Text list;
    for (int i = 0; list.size() < KeywordBox::kWrapLimit + (size_t{2} << 20); ++i)
      list += "keyword" + std::to_string(i) + "\r\n";
    tool.view().SetResultText(list);
    QElapsedTimer clock;
    clock.start();
    while (!results->Filling() && clock.elapsed() < 10000) QCoreApplication::processEvents();
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    QVERIFY(results->Filling());
    Choose(menu, Qt::Key_P);
    QTRY_VERIFY_WITH_TIMEOUT(!results->HasPending(), 30000);
    QCOMPARE(tool.DataBytes("jg-1.txt"), "PASTED\r\n" + list);
    QCOMPARE(EncodeFromBox(results->text()), "PASTED\r\n" + list);
  }

  void tabLeavesTheBoxesWithoutATab() {
    Tool tool(Prepare);
    tool.Show();
    KeywordBox* seeds = tool.Control<KeywordBox>("关键词编辑框");
    seeds->setFocus();
    QTest::keyClick(seeds, Qt::Key_Tab);
    QVERIFY(!seeds->hasFocus());
    QCOMPARE(tool.view().SeedText(), Gbk("鞋\r\n"));
  }

  void theButtonsStartTheirRuns() {
    Tool tool(Prepare);
    tool.Show();
    // Duplicate removal on its worker: the last occurrence stays, the file follows.
    QTest::mouseClick(tool.Control<QPushButton>("去除重复"), Qt::LeftButton);
    QVERIFY(tool.WaitForWorkers());
    QCOMPARE(tool.view().ResultText(), Gbk("衣服\r\n男鞋\r\n女鞋\r\n"));
    QCOMPARE(tool.DataBytes("jg-1.txt"), Gbk("衣服\r\n男鞋\r\n女鞋\r\n"));
    // Refinement by the seed "鞋".
    QTest::mouseClick(tool.Control<QPushButton>("结果提纯"), Qt::LeftButton);
    QVERIFY(tool.WaitForWorkers());
    QCOMPARE(tool.view().ResultText(), Gbk("男鞋\r\n女鞋\r\n"));
    QCOMPARE(tool.DataBytes("jg-1.txt"), Gbk("男鞋\r\n女鞋\r\n"));
    // The crawl with an empty seed box: its message, nothing else starts.
    tool.view().SetSeedText("");
    MessageHand hand(QMessageBox::Ok);
    QTest::mouseClick(tool.Control<QPushButton>("开始抓取"), Qt::LeftButton);
    QCOMPARE(hand.seen().size(), size_t{1});
    QCOMPARE(hand.seen()[0].text, QString::fromUtf8("关键词不能小于 1 ！"));
    QCOMPARE(tool.workers().running(), 0);
    QCOMPARE(tool.Status(), Gbk("  当前状态： 括展关键词 获取完成！"));
  }

  void theLinksOpenFilesOfTheTool() {
    Tool tool(Prepare);
    tool.Show();
    auto* links = tool.Control<QLabel>("简单超文本框");
    QCOMPARE(links->text().count(QStringLiteral("<a href=")), 5);
    QVERIFY(links->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    QTest::mouseClick(tool.Control<QRadioButton>("分类3"), Qt::LeftButton);
    UrlCatcher desktop;
    for (const char* link : {"data", "settings", "seeds", "results", "guide"}) {
      emit links->linkActivated(QString::fromLatin1(link));
    }
    const QDir data(QString::fromStdString(tool.DataPath("")));
    const std::vector<QUrl> expected = {
        QUrl::fromLocalFile(data.absolutePath()),
        QUrl::fromLocalFile(data.absoluteFilePath("vexlo.txt")),
        QUrl::fromLocalFile(data.absoluteFilePath("zz-3.txt")),
        QUrl::fromLocalFile(data.absoluteFilePath("jg-3.txt")),
        QUrl::fromLocalFile(
            QDir(data.absoluteFilePath("..")).absoluteFilePath(QString::fromUtf8("使用说明.txt"))),
    };
    QCOMPARE(desktop.urls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      QCOMPARE(QFileInfo(desktop.urls[i].toLocalFile()).absoluteFilePath(),
               QFileInfo(expected[i].toLocalFile()).absoluteFilePath());
    }
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
