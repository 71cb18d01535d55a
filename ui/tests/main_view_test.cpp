// The view on the real window: change reactions once per change, calls from workers carried out
// whole and in order on the window's thread (also while it sits in a modal loop), a worker's
// message that leaves the window usable, coalesced appends, and the status line.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <atomic>

#include "text/gbk.h"
#include "ui/box_codec.h"
#include "ui/keyword_box.h"
#include "ui/tests/ui_test_support.h"

using namespace kw;

namespace {

void WriteCategory(const std::string& data, int n, const Text& seeds, const Text& results) {
  WriteBytes(data + "/zz-" + std::to_string(n) + ".txt", seeds);
  WriteBytes(data + "/jg-" + std::to_string(n) + ".txt", results);
}

void PrepareTwoCategories(const std::string& data) {
  WriteBytes(data + "/vexlo.txt", SettingsText());
  WriteCategory(data, 1, "s1\r\n", "r1\r\n");
  WriteCategory(data, 2, "s2\r\n", "r2\r\n");
}

}  // namespace

class MainViewTest : public QObject {
  Q_OBJECT

 private slots:
  void setResultTextRaisesOnceAlsoForTheSameText() {
    Tool tool(PrepareTwoCategories);
    std::vector<Text> seenInReaction;
    ChangeSpy spy(*tool.Control<KeywordBox>("一级结果框"),
                  [&](const BoxChange&) { seenInReaction.push_back(tool.view().ResultText()); });
    tool.view().SetResultText("r1\r\n");
    tool.view().SetResultText("r1\r\n");
    QCOMPARE(seenInReaction.size(), size_t{2});
    QCOMPARE(tool.DataBytes("jg-1.txt"), std::string("r1\r\n"));
  }

  void emptyThenThreeAppendsRaiseFourTimesEachAfterTheChange() {
    Tool tool(PrepareTwoCategories);
    std::vector<Text> seenInReaction;
    std::vector<BoxChange::Kind> kinds;
    ChangeSpy spy(*tool.Control<KeywordBox>("一级结果框"), [&](const BoxChange& change) {
      seenInReaction.push_back(tool.view().ResultText());
      kinds.push_back(change.kind);
    });
    tool.view().SetResultText("");
    tool.view().AppendResultText("a\r\n");
    tool.view().AppendResultText(Gbk("男鞋\r\n"));
    tool.view().AppendResultText("c\r\n");
    const std::vector<Text> expected = {"", "a\r\n", "a\r\n" + Gbk("男鞋\r\n"),
                                        "a\r\n" + Gbk("男鞋\r\n") + "c\r\n"};
    QCOMPARE(seenInReaction, expected);
    QCOMPARE(kinds.front(), BoxChange::Kind::Replaced);
    QCOMPARE(kinds.back(), BoxChange::Kind::Appended);
    QCOMPARE(tool.DataBytes("jg-1.txt"), expected.back());
    // An empty append changes nothing and raises nothing.
    tool.view().AppendResultText("");
    QCOMPARE(seenInReaction.size(), size_t{4});
  }

  void userEditsRaiseOncePerKeystrokeAndSave() {
    Tool tool(PrepareTwoCategories);
    tool.Show();
    KeywordBox* seeds = tool.Control<KeywordBox>("关键词编辑框");
    // Every change of the model's bytes counts one in its version and raises the reaction once.
    const uint64_t before = tool.view().seedModel().content()->version();
    seeds->setFocus();
    seeds->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClicks(seeds, "ab");
    QTest::keyClick(seeds, Qt::Key_Return);  // Enter makes a new line
    QCOMPARE(tool.view().seedModel().content()->version(), before + 3);
    QCOMPARE(tool.DataBytes("zz-1.txt"), std::string("s1\r\nab\r\n"));
    QCOMPARE(tool.Status(), Gbk("  当前状态： 更新并保存了 种子关键词！"));
    // Typing a character and deleting it leaves the file as it was.
    QTest::keyClick(seeds, Qt::Key_X);
    QTest::keyClick(seeds, Qt::Key_Backspace);
    QCOMPARE(tool.DataBytes("zz-1.txt"), std::string("s1\r\nab\r\n"));
  }

  void workersCallsTakeEffectWholeAndInOrder() {
    Tool tool(PrepareTwoCategories);
    tool.view().SetResultText("");
    constexpr int kWorkers = 4, kLines = 200;
    std::atomic<int> readsMatched{0};
    for (int w = 0; w < kWorkers; ++w) {
      tool.app().startWorker([&tool, &readsMatched, w] {
        for (int i = 0; i < kLines; ++i) {
          tool.view().AppendResultText("w" + std::to_string(w) + "-" + std::to_string(i) + "\r\n");
          tool.view().SetStatus("w" + std::to_string(w));
        }
        // A read sees its own last append, whole.
        if (tool.view().ResultText().find("w" + std::to_string(w) + "-" +
                                          std::to_string(kLines - 1) + "\r\n") != Text::npos) {
          ++readsMatched;
        }
      });
    }
    QVERIFY(tool.WaitForWorkers());
    QCOMPARE(readsMatched.load(), kWorkers);
    const Text result = tool.view().ResultText();
    const LineList lines = SplitLines(result);
    QCOMPARE(lines.size(), size_t{kWorkers * kLines});
    // Each worker's lines are in its order; the file is the box.
    std::vector<int> next(kWorkers, 0);
    for (const Text& line : lines) {
      const int w = line[1] - '0';
      QCOMPARE(line, "w" + std::to_string(w) + "-" + std::to_string(next[w]++));
    }
    QCOMPARE(tool.DataBytes("jg-1.txt"), result);
    tool.Control<KeywordBox>("一级结果框")->ShowPending();
    QCOMPARE(EncodeFromBox(tool.Control<KeywordBox>("一级结果框")->text()), result);
  }

  // A worker's appends return before the window has taken them; whatever the worker does next
  // comes after all of them. The reactions may take several appends at once, but each one names
  // exactly the bytes added since the one before.
  void aWorkersReadAfterItsAppendsSeesThemAllAndTheFileHoldsThem() {
    Tool tool(PrepareTwoCategories);
    KeywordBox* box = tool.Control<KeywordBox>("一级结果框");
    tool.view().SetResultText("");
    Text appendedInReactions;
    bool sizesMatch = true;
    ChangeSpy spy(*box, [&](const BoxChange& change) {
      if (change.kind != BoxChange::Kind::Appended) return;
      appendedInReactions += change.appended;
      sizesMatch = sizesMatch && change.sizeAfter == appendedInReactions.size();
    });
    constexpr int kLines = 20000;
    Text expected;
    for (int i = 0; i < kLines; ++i) expected += Gbk("关键词") + std::to_string(i) + "\r\n";
    Text read, fileAtRead;
    tool.app().startWorker([&] {
      for (int i = 0; i < kLines; ++i)
        tool.view().AppendResultText(Gbk("关键词") + std::to_string(i) + "\r\n");
      read = tool.view().ResultText();
      tool.app().saver.Wait();  // every taken append has been saved
      fileAtRead = ReadBytes(tool.DataPath("jg-1.txt"));
    });
    QVERIFY(tool.WaitForWorkers());
    QCOMPARE(read, expected);
    QCOMPARE(fileAtRead, expected);
    QCOMPARE(appendedInReactions, expected);
    QVERIFY(sizesMatch);
    box->ShowPending();
    QCOMPARE(EncodeFromBox(box->text()), expected);
  }

  // Two workers at once: one appends blocks of lines (as a crawl does), the other appends, empties
  // the box and appends again (as a tool does). Every block stays whole and in its order, and
  // nothing the second worker appended before its own emptying survives it.
  void twoWorkersQueuedAppendsInterleaveWhole() {
    Tool tool(PrepareTwoCategories);
    tool.view().SetResultText("");
    constexpr int kBlocks = 300, kBlockLines = 7, kToolLines = 3000;
    // The first worker goes on until it has appended a block after seeing the second one done,
    // so that at least one block follows the emptying however the two are scheduled.
    std::atomic<bool> toolDone{false};
    int lastBlock = -1;
    tool.app().startWorker([&] {
      for (int b = 0;; ++b) {
        const bool sawToolDone = toolDone;
        Text block;
        for (int l = 0; l < kBlockLines; ++l)
          block += "c" + std::to_string(b) + "." + std::to_string(l) + "\r\n";
        tool.view().AppendResultText(block);
        if (b % 50 == 0) tool.view().SetStatus("crawl");
        lastBlock = b;
        if (sawToolDone && b + 1 >= kBlocks) break;
      }
    });
    tool.app().startWorker([&] {
      for (int i = 0; i < kToolLines; ++i) tool.view().AppendResultText("old\r\n");
      tool.view().SetResultText("");
      for (int i = 0; i < kToolLines; ++i)
        tool.view().AppendResultText("t" + std::to_string(i) + "\r\n");
      toolDone = true;
    });
    QVERIFY(tool.WaitForWorkers());
    // The first worker's last appends may still be queued: the window's thread takes them.
    tool.view().windowThread().TakeQueued();
    const Text result = tool.view().ResultText();
    QCOMPARE(tool.DataBytes("jg-1.txt"), result);
    int nextTool = 0, nextBlock = -1, nextLine = 0;
    for (const Text& line : SplitLines(result)) {
      QVERIFY2(line != "old", "an append from before the emptying survived it");
      if (line[0] == 't') {
        QCOMPARE(line, "t" + std::to_string(nextTool++));
        QCOMPARE(nextLine, 0);  // never inside a block
        continue;
      }
      const size_t dot = line.find('.');
      const int b = std::stoi(line.substr(1, dot - 1));
      const int l = std::stoi(line.substr(dot + 1));
      if (l == 0) {
        // The first block left may be any (those before the emptying are gone); then none is
        // missing and all keep their order.
        if (nextBlock >= 0) QCOMPARE(b, nextBlock + 1);
        nextBlock = b;
      } else {
        QCOMPARE(b, nextBlock);
      }
      QCOMPARE(l, nextLine);
      nextLine = (l + 1) % kBlockLines;
    }
    QCOMPARE(nextTool, kToolLines);
    QCOMPARE(nextBlock, lastBlock);
    QCOMPARE(nextLine, 0);
  }

  void workersAreServedWhileTheWindowShowsAModalMessage() {
    Tool tool(PrepareTwoCategories);
    MessageHand hand(QMessageBox::Ok);
    hand.Hold();
    std::atomic<bool> workerDone{false};
    bool doneWhileModalOpen = false;
    // While the window's thread sits in the modal box's own loop, a worker appends and reads.
    QTimer::singleShot(0, [&] {
      tool.app().startWorker([&] {
        for (int i = 0; i < 50; ++i) tool.view().AppendResultText("x\r\n");
        workerDone = tool.view().ResultText().size() == 4 + 50 * 3;
      });
    });
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      if (!workerDone) return;
      doneWhileModalOpen = !OpenMessageBoxes().empty();
      poll.stop();
      hand.Release();
    });
    poll.start(5);
    tool.view().ShowMessage("modal", "title", Buttons::Ok);
    QVERIFY(doneWhileModalOpen);
    QCOMPARE(hand.seen().size(), size_t{1});
    QVERIFY(hand.seen()[0].modal);
  }

  void aWorkersMessageLeavesTheWindowUsable() {
    Tool tool(PrepareTwoCategories);
    tool.Show();
    MessageHand hand(QMessageBox::Yes);
    hand.Hold();
    std::atomic<bool> answered{false};
    Answer answer = Answer::Ok;
    tool.app().startWorker([&] {
      answer = tool.view().ShowMessage(Gbk("哥：完成了"), Gbk("完成"), Buttons::YesNoCancel);
      answered = true;
    });
    QVERIFY(hand.WaitFor(1));
    QCOMPARE(hand.seen()[0].text, QString::fromUtf8("哥：完成了"));
    QVERIFY(!hand.seen()[0].modal);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The window takes clicks and keys meanwhile; only the worker waits.
    tool.ClickAsUser("分类2");
    QVERIFY(tool.Control<QRadioButton>("分类2")->isChecked());
    QVERIFY(tool.WaitForCategory());
    QCOMPARE(tool.view().SeedText(), Text("s2\r\n"));
    KeywordBox* seeds = tool.Control<KeywordBox>("关键词编辑框");
    seeds->activateWindow();
    seeds->setFocus();
    seeds->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClicks(seeds, "k");
    QCOMPARE(tool.DataBytes("zz-2.txt"), std::string("s2\r\nk"));
    QVERIFY(!answered);
    hand.Release();
    QTRY_VERIFY(answered.load());
    QCOMPARE(answer, Answer::Yes);
  }

  void aBurstOfAppendsIsShownInFewInsertionsAndScrolledToTheEnd() {
    Tool tool(PrepareTwoCategories);
    tool.Show();
    KeywordBox* box = tool.Control<KeywordBox>("一级结果框");
    tool.view().SetResultText("");
    int documentChanges = 0;
    connect(box, &QsciScintillaBase::SCN_MODIFIED, box,
            [&](int, int type, const char*, int, int, int, int, int, int, int) {
              if (type & QsciScintilla::SC_MOD_INSERTTEXT) ++documentChanges;
            });
    constexpr int kLines = 2000;
    QElapsedTimer clock;
    clock.start();
    tool.app().startWorker([&] {
      for (int i = 0; i < kLines; ++i) tool.view().AppendResultText(Gbk("关键词") + "\r\n");
    });
    QVERIFY(tool.WaitForWorkers());
    QTRY_COMPARE(box->lines(), kLines + 1);
    // At most one insertion into the widget per showing interval, however slow the machine.
    const qint64 intervals = clock.elapsed() / KeywordBox::kShowDelayMs + 2;
    QVERIFY2(documentChanges <= intervals && documentChanges < kLines / 2,
             (std::to_string(documentChanges) + " insertions in " +
              std::to_string(clock.elapsed()) + " ms")
                 .c_str());
    QCOMPARE(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    QCOMPARE(box->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS),
             box->SendScintilla(QsciScintilla::SCI_GETLENGTH));
  }

  void pendingAppendsReachTheBoxBeforeTheUsersKey() {
    Tool tool(PrepareTwoCategories);
    tool.Show();
    KeywordBox* box = tool.Control<KeywordBox>("一级结果框");
    box->setFocus();
    tool.view().AppendResultText("new\r\n");  // not in the widget yet
    QCOMPARE(box->text(), QString("r1\n"));
    QTest::keyClick(box, Qt::Key_Z);
    QCOMPARE(tool.view().ResultText(), Text("r1\r\nnew\r\nz"));
    QCOMPARE(tool.DataBytes("jg-1.txt"), std::string("r1\r\nnew\r\nz"));
  }

  void statusShowsTheBeginningAfterSetAndTheEndAfterAppend() {
    Tool tool(PrepareTwoCategories);
    tool.Show();
    auto* status = tool.Control<QLineEdit>("当前状态");
    const Text longText = "  " + Text(300, 'a') + "END";
    tool.view().SetStatus(longText);
    QCOMPARE(status->cursorPosition(), 0);
    QCOMPARE(tool.Status(), longText);
    tool.view().AppendStatus(" tail");
    QCOMPARE(tool.Status(), longText + " tail");
    QCOMPARE(status->cursorPosition(), static_cast<int>(status->text().size()));
    // From a worker, too.
    tool.app().startWorker([&] { tool.view().SetStatus(Gbk("  工作中")); });
    QVERIFY(tool.WaitForWorkers());
    QCOMPARE(tool.Status(), Gbk("  工作中"));
  }

  // Once the window has closed, a crawl's appends are dropped, so a crawl can't keep the tool
  // alive; a tool run writing its list back still reaches the box and its file.
  void afterTheCloseOnlyALastingRunsAppendsAreTaken() {
    Tool tool(PrepareTwoCategories);
    tool.view().SetResultText("");
    tool.view().WindowClosed();
    std::thread crawl([&] { tool.view().AppendResultText("crawl\r\n"); });
    crawl.join();
    std::thread run([&] {
      const LastingRuns::OnThisThread lasting;
      tool.view().AppendResultText("tool\r\n");
    });
    run.join();
    tool.view().windowThread().TakeQueued();
    QCOMPARE(tool.view().ResultText(), Text("tool\r\n"));
    QCOMPARE(tool.DataBytes("jg-1.txt"), std::string("tool\r\n"));
  }
};

QTEST_MAIN(MainViewTest)
#include "main_view_test.moc"
