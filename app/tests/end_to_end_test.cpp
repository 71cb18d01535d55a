// The built tool on a virtual X display against the test engine: the user clicks 开始抓取 with two
// seeds at depth 2; the engine sees the requests of both levels in order, the result file holds
// every found keyword; closing the window during a crawl, a tool run or with the crawl's closing
// message still open ends the process with status 0 and whole files, every time; and a tool run
// the window's closing interrupts still writes its whole list back; a crawl killed in level 2
// goes on where it stopped at the next start.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "testing/temp_dir.h"
#include "testing/test_engine.h"
#include "text/gbk.h"
#include "ui/tests/ui_test_support.h"

using namespace kw;

namespace {

// An Xvfb server on a display it picks itself; stopped with the object.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number it took, then a newline.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (poll(&wait, 1, 15000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Runs xdotool on the display; its output, trimmed.
QString XDoTool(const std::string& display, const QStringList& arguments, bool* ok = nullptr) {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display));
  tool.setProcessEnvironment(env);
  tool.start("xdotool", arguments);
  const bool done = tool.waitForFinished(20000) && tool.exitCode() == 0;
  if (!done) tool.kill();
  if (ok) *ok = done;
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

std::string Target(const char* keyword) {
  return "/web?query=" + Gbk(keyword);
}

// The built tool in its own folder (dir, with data/ prepared), on a virtual display, asking the
// engine; started from another folder.
class RunningTool {
 public:
  bool Start(const std::string& dir, const std::string& engineHost) {
    const std::string app = dir + "/keyword-crawler";
    std::filesystem::copy_file(KW_END_TO_END_APP, app,
                               std::filesystem::copy_options::overwrite_existing);
    if (display_.name().empty()) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display_.name()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.setWorkingDirectory(QDir::tempPath());
    process_.start(QString::fromStdString(app), {QString::fromStdString(engineHost)});
    if (!process_.waitForStarted()) return false;
    bool ok = false;
    window_ = XDoTool({"search", "--sync", "--onlyvisible", "--name", "相关关键词多层抓取"}, &ok);
    return ok && !window_.isEmpty();
  }
  ~RunningTool() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  // A left click at the main window's client point.
  bool Click(int x, int y) {
    bool ok = false;
    XDoTool(
        {"mousemove", "--window", window_, QString::number(x), QString::number(y), "click", "1"},
        &ok);
    return ok;
  }
  // Waits for a visible window whose title matches.
  bool WaitForWindow(const QString& title) {
    bool ok = false;
    XDoTool({"search", "--sync", "--onlyvisible", "--name", title}, &ok);
    return ok;
  }
  // The user selects the whole status line and copies it: the text the clipboard then holds.
  QString CopyStatusLine() {
    bool ok = false;
    XDoTool({"mousemove", "--window", window_, "300", "458", "click", "1"}, &ok);
    if (ok) XDoTool({"key", "--window", window_, "ctrl+a", "ctrl+c"}, &ok);
    if (!ok) return {};
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display_.name()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    reader.setProcessEnvironment(env);
    reader.start(KW_CLIPBOARD_TEXT, {});
    if (!reader.waitForFinished(20000)) reader.kill();
    return QString::fromUtf8(reader.readAllStandardOutput());
  }
  // The user presses Esc in the main window.
  bool PressEscape() {
    bool ok = false;
    XDoTool({"windowfocus", "--sync", window_}, &ok);
    if (ok) XDoTool({"key", "Escape"}, &ok);
    return ok;
  }
  QProcess& process() { return process_; }

 private:
  QString XDoTool(const QStringList& arguments, bool* ok) {
    return ::XDoTool(display_.name(), arguments, ok);
  }
  VirtualDisplay display_;
  QProcess process_;
  QString window_;
};

}  // namespace

class EndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void aTwoLevelCrawlFromTheStartButton() {
    TempDir dir;
    std::filesystem::create_directory(dir / "data");
    WriteBytes(dir / "data/vexlo.txt", SettingsText("2", "0"));
    WriteBytes(dir / "data/zz-1.txt", Gbk("鞋\r\n帽\r\n"));
    WriteBytes(dir / "data/jg-1.txt", "old\r\n");

    TestEngine engine;
    engine.ServeKeyword(Gbk("鞋"), TestEngine::Related({Gbk("男鞋"), Gbk("女鞋")}));
    engine.ServeKeyword(Gbk("帽"), TestEngine::Related({Gbk("草帽")}));
    engine.ServeKeyword(Gbk("男鞋"), TestEngine::Related({Gbk("黑色男鞋")}));
    engine.ServeKeyword(Gbk("草帽"), TestEngine::Related({Gbk("草帽子")}));

    RunningTool tool;
    QVERIFY2(tool.Start(dir.path(), engine.host()), "the tool's window did not appear");
    // The user clicks 开始抓取 (client 292, 326, 68 x 24).
    QVERIFY(tool.Click(326, 338));

    QVERIFY(engine.WaitForRequests(5, std::chrono::seconds(30)));
    const std::vector<std::string> expectedTargets = {Target("鞋"), Target("帽"), Target("草帽"),
                                                      Target("男鞋"), Target("女鞋")};
    const Text expected = Gbk("男鞋\r\n女鞋\r\n草帽\r\n草帽子\r\n黑色男鞋\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(dir / "data/jg-1.txt"), expected, 30000);
    // The crawl's closing message, shown by the level's worker, is up.
    QVERIFY(tool.WaitForWindow("当前抓取工作完成"));
    QCOMPARE(engine.Targets(), expectedTargets);

    // The user closes the main window with Esc while that message is still open.
    QVERIFY(tool.PressEscape());
    QVERIFY2(tool.process().waitForFinished(15000), "the tool did not end");
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.process().exitCode(), 0);
    QCOMPARE(ReadBytes(dir / "data/jg-1.txt"), expected);
    QCOMPARE(ReadBytes(dir / "data/zz-1.txt"), Gbk("鞋\r\n帽\r\n"));
    QCOMPARE(engine.Targets().size(), expectedTargets.size());
  }

  // A crawl killed in level 2 goes on where it stopped at the next start: the status line offers
  // it, 开始抓取 continues it, and the result file ends as that of a crawl never interrupted.
  void aKilledCrawlGoesOnAtTheNextStart() {
    TestEngine engine;
    engine.ServeKeyword(Gbk("鞋"), TestEngine::Related({Gbk("男鞋"), Gbk("女鞋"), Gbk("童鞋")}));
    engine.ServeKeyword(Gbk("帽"), TestEngine::Related({Gbk("草帽"), Gbk("帽子")}));
    for (const char* keyword : {"男鞋", "女鞋", "童鞋", "草帽", "帽子"}) {
      engine.ServeKeyword(Gbk(keyword),
                          TestEngine::Related({Gbk(keyword) + "1", Gbk(keyword) + "2"}));
    }
    const Text seeds = Gbk("鞋\r\n帽\r\n");
    auto prepare = [&seeds](const TempDir& dir) {
      std::filesystem::create_directory(dir / "data");
      WriteBytes(dir / "data/vexlo.txt", SettingsText("3", "300"));
      WriteBytes(dir / "data/zz-1.txt", seeds);
    };
    // The crawl uninterrupted.
    std::string expected;
    {
      TempDir dir;
      prepare(dir);
      RunningTool tool;
      QVERIFY2(tool.Start(dir.path(), engine.host()), "the tool's window did not appear");
      QVERIFY(tool.Click(326, 338));  // 开始抓取
      QVERIFY(tool.WaitForWindow("当前抓取工作完成"));
      expected = ReadBytes(dir / "data/jg-1.txt");
      QVERIFY(!std::filesystem::exists(dir / "data/jg-1.crawl"));
    }
    QVERIFY(!expected.empty());

    TempDir dir;
    prepare(dir);
    {
      RunningTool tool;
      QVERIFY2(tool.Start(dir.path(), engine.host()), "the tool's window did not appear");
      const size_t before = engine.Requests().size();
      QVERIFY(tool.Click(326, 338));
      // Killed while level 2 asks its third keyword.
      QVERIFY(engine.WaitForRequests(before + 5, std::chrono::seconds(30)));
      tool.process().kill();
      QVERIFY(tool.process().waitForFinished(15000));
    }
    const std::string left = ReadBytes(dir / "data/jg-1.txt");
    QVERIFY(!left.empty() && left != expected);
    QVERIFY(std::filesystem::exists(dir / "data/jg-1.crawl"));

    RunningTool tool;
    QVERIFY2(tool.Start(dir.path(), engine.host()), "the tool's window did not appear");
    QString status;
    QTRY_VERIFY_WITH_TIMEOUT((status = tool.CopyStatusLine()).contains("上次的抓取停在第 2 层第 "),
                             20000);
    QVERIFY2(status.startsWith("  当前状态： 欢迎使用"), qPrintable(status));
    QVERIFY2(status.endsWith(" 行：点 开始抓取 接着抓；要重新开始，先清空结果框"),
             qPrintable(status));
    const size_t before = engine.Requests().size();
    QVERIFY(tool.Click(326, 338));
    QVERIFY(tool.WaitForWindow("当前抓取工作完成"));
    QCOMPARE(ReadBytes(dir / "data/jg-1.txt"), expected);
    QVERIFY(!std::filesystem::exists(dir / "data/jg-1.crawl"));
    // Level 1 was not asked again.
    const std::vector<std::string> targets = engine.Targets();
    QVERIFY(std::find(targets.begin() + static_cast<long>(before), targets.end(), Target("鞋")) ==
            targets.end());
  }

  // Closing the window while a duplicate removal of 100,000 lines writes its list back: the run
  // is completed, so the result file holds the whole list, and the tool still ends with status 0.
  // Esc follows the click at once, so the window closes early in the run.
  void closingDuringAToolRunLosesNoLine() {
    std::string results, expected;
    for (int i = 0; i < 100000; ++i) results += "k" + std::to_string(i % 60000) + "\r\n";
    for (int i = 40000; i < 100000; ++i) expected += "k" + std::to_string(i % 60000) + "\r\n";
    TestEngine engine;
    for (int round = 1; round <= 3; ++round) {
      const QByteArray where = ("round " + QString::number(round)).toUtf8();
      TempDir dir;
      std::filesystem::create_directory(dir / "data");
      WriteBytes(dir / "data/vexlo.txt", SettingsText("2", "0"));
      WriteBytes(dir / "data/zz-1.txt", "k\r\n");
      WriteBytes(dir / "data/jg-1.txt", results);

      RunningTool tool;
      QVERIFY2(tool.Start(dir.path(), engine.host()), where.constData());
      QVERIFY2(tool.Click(252, 338), where.constData());  // 去除重复
      QVERIFY2(tool.PressEscape(), where.constData());
      QVERIFY2(tool.process().waitForFinished(15000), where.constData());
      QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
      QCOMPARE(tool.process().exitCode(), 0);
      QVERIFY2(ReadBytes(dir / "data/jg-1.txt") == expected, where.constData());
    }
  }

  // Closing the window during three crawls at a pause of 0 ms against a fast engine and a
  // duplicate removal: appends the crawls make after the close are not taken, so the tool ends as
  // soon as the tool run has written its list back (the time is printed), with status 0 and the
  // result file holding whole lines, the run's list at its end.
  void closingDuringFastCrawlsEndsPromptly() {
    TestEngine engine;
    engine.ServeOthers(TestEngine::Related({"x", "y"}));
    TempDir dir;
    std::filesystem::create_directory(dir / "data");
    WriteBytes(dir / "data/vexlo.txt", SettingsText("15", "0"));
    WriteBytes(dir / "data/zz-1.txt", "a\r\nb\r\n");

    RunningTool tool;
    QVERIFY2(tool.Start(dir.path(), engine.host()), "the tool's window did not appear");
    for (int crawl = 0; crawl < 3; ++crawl) QVERIFY(tool.Click(326, 338));  // 开始抓取
    QVERIFY(engine.WaitForRequests(300, std::chrono::seconds(30)));
    QVERIFY(tool.Click(252, 338));  // 去除重复, over what the crawls found so far
    QElapsedTimer closing;
    closing.start();
    QVERIFY(tool.PressEscape());
    QVERIFY2(tool.process().waitForFinished(15000), "the tool did not end");
    qInfo("the tool ended %lld ms after Esc", static_cast<long long>(closing.elapsed()));
    QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.process().exitCode(), 0);
    const std::string saved = ReadBytes(dir / "data/jg-1.txt");
    QVERIFY(saved.empty() || saved.ends_with("\r\n"));
    for (const Text& line : SplitLines(saved)) QVERIFY(line == "x" || line == "y");
    // The duplicate removal's list stands at the end: each of its two keywords once.
    QVERIFY(saved.ends_with("x\r\ny\r\n") || saved.ends_with("y\r\nx\r\n"));
  }

  // Closing the main window ends the tool with status 0 and whole files, whatever is under way:
  // a crawl, a tool run, both, or the crawl's closing message left open. Twenty times each.
  void closingEndsCleanlyEveryTime_data() {
    QTest::addColumn<QString>("during");
    QTest::newRow("a crawl") << "crawl";
    QTest::newRow("a tool run") << "tool";
    QTest::newRow("a crawl and a tool run") << "both";
    QTest::newRow("the closing message") << "message";
  }

  void closingEndsCleanlyEveryTime() {
    QFETCH(QString, during);
    std::string results;
    for (int i = 0; i < 20000; ++i) results += "r" + std::to_string(i % 5000) + "\r\n";
    // Every keyword has the same two related keywords: a deep crawl doubles with every level.
    TestEngine engine;
    engine.ServeOthers(TestEngine::Related({"x", "y"}));

    for (int round = 1; round <= 20; ++round) {
      const QByteArray where = (during + " round " + QString::number(round)).toUtf8();
      TempDir dir;
      std::filesystem::create_directory(dir / "data");
      WriteBytes(dir / "data/vexlo.txt", SettingsText(during == "message" ? "1" : "15", "0"));
      WriteBytes(dir / "data/zz-1.txt", "a\r\nb\r\n");
      WriteBytes(dir / "data/jg-1.txt", results);
      const size_t requestsBefore = engine.Targets().size();

      RunningTool tool;
      QVERIFY2(tool.Start(dir.path(), engine.host()), where.constData());
      if (during == "tool" || during == "both")
        QVERIFY2(tool.Click(252, 338), where.constData());  // 去除重复 (client 218, 326, 68 x 24)
      if (during != "tool") QVERIFY2(tool.Click(326, 338), where.constData());  // 开始抓取
      if (during == "crawl" || during == "both") {
        QVERIFY2(engine.WaitForRequests(requestsBefore + 10, std::chrono::seconds(30)),
                 where.constData());
      } else if (during == "tool") {
        // The run has emptied the box and is writing it back.
        QTRY_VERIFY_WITH_TIMEOUT(ReadBytes(dir / "data/jg-1.txt") != results, 30000);
      } else {
        QVERIFY2(tool.WaitForWindow("当前抓取工作完成"), where.constData());
      }
      QVERIFY2(tool.PressEscape(), where.constData());
      QVERIFY2(tool.process().waitForFinished(15000), where.constData());
      QCOMPARE(tool.process().exitStatus(), QProcess::NormalExit);
      QCOMPARE(tool.process().exitCode(), 0);

      // Nothing was written half: whole lines only, and no file but the tool's own.
      const std::string saved = ReadBytes(dir / "data/jg-1.txt");
      QVERIFY2(saved.empty() || saved.ends_with("\r\n"), where.constData());
      for (const Text& line : SplitLines(saved)) {
        QVERIFY2(line == "x" || line == "y" || (line.size() > 1 && line[0] == 'r'),
                 where.constData());
      }
      if (during == "message") QCOMPARE(saved, std::string("x\r\ny\r\nx\r\ny\r\n"));
      std::vector<std::string> files;
      for (const auto& entry : std::filesystem::directory_iterator(dir / "data")) {
        files.push_back(entry.path().filename().string());
      }
      std::sort(files.begin(), files.end());
      // A crawl closed before its end leaves the record it goes on from at the next start; one
      // that reached its end leaves none.
      if (during != "message") std::erase(files, std::string("jg-1.crawl"));
      QCOMPARE(files, (std::vector<std::string>{"jg-1.txt", "vexlo.txt", "zz-1.txt"}));
    }
  }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
