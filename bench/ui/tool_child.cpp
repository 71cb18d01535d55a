// The tool as the user meets it, in a process of its own: its data folder holds the same result
// file in categories 1 and 2. Saves run on the saver's thread, as in the tool. Prints:
//  - start-up: from creating the window (its files loaded) until the window shows and the result
//    box has painted its first text; the time until the whole text is in the box, with the
//    longest event-loop gap meanwhile (at least a second: the box wraps in the background); the
//    peak memory once the whole text is in;
//  - one plain whole write of the box's bytes (WriteTextFile: temporary file, flush, rename,
//    folder flush), median of a few, in this process, each after the window idled as it does
//    before each timed keystroke;
//  - the first keys in the middle line of the list just opened: how long each held the window's
//    thread, and until the saver made the save that put it in the file; and the key that makes the
//    text outgrow its room, when the list was set in memory just large enough for it (or, in a
//    process of its own, the first three plain whole writes after opening at those moments);
//  - a keystroke in the middle line of the result box: until the box's viewport has repainted,
//    and until the saver has made the save that put it in the file (its size then shows it);
//  - ten keystrokes a key every 20 ms, three times: from the last key until the saver has made the
//    save that put all ten in the file;
//  - a crawl appending small blocks from a worker every few ms, a switch to category 2 and back:
//    each until shown and saved; duplicate removal and refinement: until the status reports the
//    completion and the file holds the box, then until the box shows the whole list; each with
//    its longest event-loop gap and the peak memory after it.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/ui/bench_support.h"
#include "core/app_state.h"
#include "files/saver.h"
#include "files/text_file.h"
#include "text/gbk.h"
#include "ui/box_codec.h"
#include "ui/keyword_box.h"
#include "ui/main_window.h"
#include "ui/platform.h"
#include "ui/qt_main_view.h"

namespace kw::bench {

namespace {

// When the saver has made every save asked for before this was created: the moment is taken on the
// saver's thread, so a figure does not also count the wait for the next round of the event loop.
class SaveMade {
 public:
  explicit SaveMade(Saver& saver) {
    saver.After([state = state_] {
      state->at = Clock::now();
      state->done = true;
    });
  }
  bool Done() const { return state_->done; }
  double Since(Clock::time_point start) const {
    return std::chrono::duration<double>(state_->at - start).count();
  }

 private:
  struct State {
    std::atomic<bool> done{false};
    Clock::time_point at;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

void Print(const char* name, double value) {
  std::printf("%s %.6f\n", name, value);
  std::fflush(stdout);
}

void TypeKey(QWidget* box) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(box, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(box, &release);
}

struct Tool {
  App& app;
  QtMainView& view;
  MainWindow& window;
  KeywordBox* box;

  size_t BoxSize() { return view.resultModel().Bytes().size(); }
  std::filesystem::path ResultFile() { return NativePath(app.state.resultPath); }
  // The result box shows everything its model holds and its file holds the same bytes.
  bool Settled() {
    return !box->HasPending() && app.saver.Idle() &&
           FileSize(ResultFile()) == static_cast<long long>(BoxSize());
  }
  bool FileHoldsBox() { return ReadTextFile(app.state.resultPath).text == view.ResultText(); }
};

// How long the window idles before each write that is timed, plain or made for a keystroke, so
// that both start alike: a write right after another finds the disk warm and takes a quarter to a
// third less than one after a pause (2 MB here: 1.9 ms back to back, 2.3-2.9 ms after 5-100 ms),
// and a typist's keystroke never comes right after a write. A tool's run starts after it too.
constexpr double kIdleBeforeWrite = 0.05;

// Clicks a tool's button as the user would and serves the window until the status line reports
// the run's completion (doneMark), the run has ended and the result file holds the box's bytes;
// then until the box shows the whole list, the event-loop gaps counted throughout. A short list
// takes tens of milliseconds, and one run varies by half on a shared machine: there the list is
// put back and the run made three times, and the times printed are the medians, the gap the
// longest of all.
void ClickTool(Tool& tool, const char* button, const char* doneMark, const char* name) {
  constexpr size_t kShortList = size_t{20} << 20;
  const int runs = tool.BoxSize() < kShortList ? 3 : 1;
  const Text original = tool.view.ResultText();
  const Text mark = Gbk(doneMark);
  auto* status = tool.window.Control<QLineEdit>("当前状态");
  std::vector<double> done, shown;
  double gap = 0;
  for (int run = 0; run < runs; ++run) {
    if (run > 0) {
      tool.view.SetResultText(original);
      Serve([&] { return tool.Settled(); }, 120);
    }
    Serve({}, kIdleBeforeWrite);
    status->clear();  // the last run's completion must not count
    const auto start = Clock::now();
    done.push_back(Serve(
        [&] {
          return EncodeFromBox(status->text()).find(mark) != Text::npos &&
                 !tool.app.lastingRuns.Active() && tool.app.saver.Idle() &&
                 FileSize(tool.ResultFile()) == static_cast<long long>(tool.BoxSize());
        },
        120, &gap, [&] { tool.window.Control<QAbstractButton>(button)->click(); }));
    Serve([&] { return tool.Settled(); }, 120, &gap);
    shown.push_back(Since(start));
  }
  const std::string prefix(name);
  Print((prefix + "_s").c_str(), Median(done));
  Print((prefix + "_shown_s").c_str(), Median(shown));
  Print((prefix + "_gap_ms").c_str(), gap);
  Print((prefix + "_lines").c_str(), static_cast<double>(CountLines(tool.view.ResultText())));
  Print((prefix + "_saved").c_str(), tool.FileHoldsBox() ? 1 : 0);
}

// Clicks category n and serves the window until its result file is in the box and shown.
double SwitchTo(Tool& tool, int n, double& gap) {
  const QByteArray name = QStringLiteral("分类%1").arg(n).toUtf8();
  const long long size = FileSize("data/jg-" + std::to_string(n) + ".txt");
  return Serve([&] { return static_cast<long long>(tool.BoxSize()) == size && tool.Settled(); }, 60,
               &gap, [&] { tool.window.Control<QAbstractButton>(name.constData())->click(); });
}

// The window's thread is held by a key for as long as the key's event takes: the edit of the box
// and of its model, and asking for the save.
double TimedKey(Tool& tool) {
  const auto start = Clock::now();
  TypeKey(tool.box);
  return Since(start);
}

// The first three whole writes after opening, in a process that does nothing else, as the first
// three keys' saves are made in the tool's run: each after the window idled, each replacing the
// category's result file with the box's bytes, the replaced file let go as the saver lets it go.
// Some systems take up to twice as long for one of the first writes of tens of megabytes into new
// file pages after free memory was handed back (a virtual machine that reports free memory to its
// host does so seconds after a process freed much of it, as the bare QPlainTextEdit does just
// before), whichever of the first writes it falls on: the slowest of the first keys' saves is
// compared with the slowest of these.
void FirstPlainWrites(Tool& tool) {
  Serve([&] { return tool.Settled(); }, 60);
  std::vector<double> writes;
  for (int i = 0; i < 3; ++i) {
    Serve({}, kIdleBeforeWrite);
    const auto start = Clock::now();
    if (!WriteTextFile(tool.app.state.resultPath, tool.view.resultModel().Bytes()))
      Print("plain_write_failed", 1);
    writes.push_back(Since(start));
    LetReplacedFileGo();
  }
  Print("first_plain_writes_max_s", *std::max_element(writes.begin(), writes.end()));
}

// The first keys in the middle line of a list just opened (its whole text in the box), each after
// the window idled: how long each held the window's thread, and how long until the saver made the
// save that put it in the file. Then the same list set anew as the text of the box, in memory just
// large enough for it (as a tool sets a list): the key that makes the text outgrow its room.
void FirstKeys(Tool& tool) {
  Serve([&] { return tool.Settled(); }, 60);
  tool.window.activateWindow();
  tool.box->setFocus();
  tool.box->setCursorPosition(tool.box->lines() / 2, 0);
  std::vector<double> holds, inFile;
  for (int i = 0; i < 3; ++i) {
    Serve({}, kIdleBeforeWrite);
    const long long expected = FileSize(tool.ResultFile()) + 1;
    const auto start = Clock::now();
    holds.push_back(TimedKey(tool));
    SaveMade made(tool.app.saver);
    Serve([&] { return made.Done() && FileSize(tool.ResultFile()) == expected; }, 60);
    inFile.push_back(made.Since(start));
  }
  Print("first_key_file_s", inFile[0]);
  Print("first_keys_file_max_s", *std::max_element(inFile.begin(), inFile.end()));
  Print("first_keys_hold_max_s", *std::max_element(holds.begin(), holds.end()));

  Text list = tool.view.ResultText();
  list.shrink_to_fit();
  tool.view.SetResultText(std::move(list));
  Serve([&] { return tool.Settled(); }, 60);
  Serve({}, kIdleBeforeWrite);
  tool.box->setCursorPosition(tool.box->lines() / 2, 0);
  const Text& bytes = tool.view.resultModel().Bytes();
  const bool full = bytes.capacity() == bytes.size();
  const char* const before = bytes.data();
  Print("outgrow_key_hold_s", TimedKey(tool));
  Print("outgrow_moved", full && tool.view.resultModel().Bytes().data() != before ? 1 : 0);
  Serve([&] { return tool.Settled(); }, 60);
}

void Measure(Tool& tool) {
  const bool big = tool.BoxSize() > (size_t{8} << 20);
  // One plain whole write of the same bytes.
  {
    const Text bytes = tool.view.ResultText();
    std::vector<double> writes;
    for (int i = 0; i < (big ? 5 : 9); ++i) {
      Serve({}, kIdleBeforeWrite);
      const auto start = Clock::now();
      if (!WriteTextFile("data\\plain-write.txt", bytes)) Print("plain_write_failed", 1);
      writes.push_back(Since(start));
    }
    std::filesystem::remove("data/plain-write.txt");
    Print("plain_write_s", Median(writes));
  }

  // Keystrokes in the middle line: shown.
  tool.window.activateWindow();
  tool.box->setFocus();
  tool.box->setCursorPosition(tool.box->lines() / 2, 0);
  const size_t before = tool.BoxSize();
  std::vector<double> shown;
  for (int i = 0; i < 10; ++i) {
    const auto start = Clock::now();
    TypeKey(tool.box);
    tool.box->viewport()->repaint();
    shown.push_back(Since(start));
    Serve({}, 0.1);  // a quick typist's pace
  }
  Print("key_shown_s", Median(shown));
  Print("key_shown_max_s", *std::max_element(shown.begin(), shown.end()));
  Print("keys_in_box", static_cast<double>(tool.BoxSize() - before));
  Serve([&] { return tool.Settled(); }, 60);

  // Keystrokes in the middle line: in the file.
  std::vector<double> inFile;
  for (int i = 0; i < (big ? 5 : 9); ++i) {
    const long long expected = FileSize(tool.ResultFile()) + 1;
    Serve({}, kIdleBeforeWrite);
    const auto start = Clock::now();
    TypeKey(tool.box);
    SaveMade made(tool.app.saver);
    Serve([&] { return made.Done() && FileSize(tool.ResultFile()) == expected; }, 60);
    inFile.push_back(made.Since(start));
  }
  Print("key_file_s", Median(inFile));

  // Ten keys in 0.2 s, three times (one burst's figure depends on where the saver stood in its
  // cycle when the last key came): the median, the slowest, and the longest gap of all three.
  {
    std::vector<double> bursts;
    double gap = 0;
    bool saved = true;
    for (int burst = 0; burst < 3; ++burst) {
      Serve({}, kIdleBeforeWrite);
      const long long expected = FileSize(tool.ResultFile()) + 10;
      int typed = 0;
      Clock::time_point lastKey;
      std::optional<SaveMade> made;
      QTimer keys;
      keys.setTimerType(Qt::PreciseTimer);
      QObject::connect(&keys, &QTimer::timeout, [&] {
        TypeKey(tool.box);
        if (++typed == 10) {
          lastKey = Clock::now();
          made.emplace(tool.app.saver);
          keys.stop();
        }
      });
      Serve([&] { return made && made->Done() && FileSize(tool.ResultFile()) == expected; }, 60,
            &gap, [&] { keys.start(20); });
      bursts.push_back(made && made->Done() ? made->Since(lastKey) : -1);
      saved = saved && tool.FileHoldsBox();
    }
    Print("ten_keys_file_s", Median(bursts));
    Print("ten_keys_file_max_s", *std::max_element(bursts.begin(), bursts.end()));
    Print("typing_gap_ms", gap);
    Print("ten_keys_saved", saved ? 1 : 0);
    Print("keys_peak_mb", PeakMb());
  }

  // A crawl appending: a worker adds ten lines every 5 ms for half a second.
  {
    constexpr int kBlocks = 100;
    Text block;
    for (int i = 0; i < 10; ++i) block += Gbk("抓取关键词") + std::to_string(i) + "\r\n";
    const size_t expected = tool.BoxSize() + kBlocks * block.size();
    std::atomic<bool> finished = false;
    std::thread worker;
    double gap = 0;
    const double seconds =
        Serve([&] { return finished && tool.BoxSize() == expected && tool.Settled(); }, 60, &gap,
              [&] {
                worker = std::thread([&] {
                  for (int i = 0; i < kBlocks; ++i) {
                    tool.view.AppendResultText(block);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
                  finished = true;
                });
              });
    worker.join();
    Print("crawl_s", seconds);
    Print("crawl_gap_ms", gap);
    Print("crawl_saved", tool.FileHoldsBox() ? 1 : 0);
    Print("crawl_peak_mb", PeakMb());
  }

  // Category 2 and back to 1.
  {
    double gap = 0;
    Print("switch_to_2_s", SwitchTo(tool, 2, gap));
    Print("switch_to_1_s", SwitchTo(tool, 1, gap));
    Print("switch_gap_ms", gap);
    Print("switch_peak_mb", PeakMb());
  }

  // Duplicate removal on category 1, refinement on category 2 (its file still as generated).
  ClickTool(tool, "去除重复", " 去重复完成", "dedupe");
  Print("dedupe_peak_mb", PeakMb());
  double gap = 0;
  SwitchTo(tool, 2, gap);
  ClickTool(tool, "结果提纯", " 提纯完成", "refine");
}

}  // namespace

int ToolChild(int argc, char** argv, const char* dir, ToolRun what) {
  std::filesystem::current_path(dir);
  QApplication application(argc, argv);
  ApplyLook(application);
  QtMainView view;
  App app(view);
  app.saver.StartThread();  // saves beside the window's thread, as the tool makes them

  const auto start = Clock::now();
  MainWindow window(app, view);
  auto* box = window.Control<KeywordBox>("一级结果框");
  PaintSeen painted(box->viewport());
  window.show();
  Serve([&] { return painted.seen() && box->length() > 0; }, 60);
  Print("startup_s", Since(start));
  Print("startup_peak_mb", PeakMb());

  // The rest of the text goes in and the box wraps, in the background.
  double gap = 0;
  const auto shownFrom = Clock::now();
  Serve([&] { return Since(shownFrom) >= 1 && !box->HasPending(); }, 60, &gap);
  Print("all_shown_s", Since(start));
  Print("background_gap_ms", gap);
  Print("peak_mb", PeakMb());
  Print("box_lines", static_cast<double>(CountLines(view.ResultText())));
  Print("widget_lines", box->lines());

  Tool tool{app, view, window, box};
  if (what == ToolRun::kFirstWrite) {
    FirstPlainWrites(tool);
  } else {
    FirstKeys(tool);
    Measure(tool);
    Print("end_peak_mb", PeakMb());
  }
  // As the tool ends: every save made, then out without unwinding.
  Serve([&] { return app.saver.Idle(); }, 60);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace kw::bench
