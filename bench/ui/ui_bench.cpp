// The real main window under load (run with QT_QPA_PLATFORM=offscreen). Saves run on the saver's
// thread, as in the tool. One run prints:
//  1. one AppendResultText with its save, when the result box already holds 1,000 and 100,000
//     lines, on the window's thread and from a worker: the cost must not grow with the box;
//  2. duplicate removal and seed refinement of 100,000 and 200,000 lines through the window, from
//     the click until the completion status and the result file saved, against the same runs on
//     the recording view followed by one whole write of the result, in the same process; and the
//     longest gap the window's event loop had during the 200,000-line runs;
//  3. result files of 100,000, 200,000 and 2,000,000 lines (about 40 MB): the tool (tool_child.cpp)
//     against a bare QsciScintilla and a bare QPlainTextEdit given the same text (floors.cpp),
//     each in a process of its own (this program started again), each figure beside its goal;
//     the start-ups of the shorter files are medians of five runs; the first keys typed into the
//     list just opened, and the key that makes its text outgrow its room.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/keyword_lists.h"
#include "bench/ui/bench_support.h"
#include "core/app_state.h"
#include "files/text_file.h"
#include "testing/recording_view.h"
#include "text/gbk.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"
#include "ui/box_codec.h"
#include "ui/keyword_box.h"
#include "ui/main_window.h"
#include "ui/platform.h"
#include "ui/qt_main_view.h"

using namespace kw;
using bench::Clock;
using bench::Median;
using bench::Since;
using bench::WriteFile;

namespace {

constexpr int kBigLines = 2000000;

std::string Lines(int count, const std::string& prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + "\r\n";
  return text;
}

void WriteSettings() {
  WriteFile("data/vexlo.txt", "1\r\n0\r\nreserved\r\n" + Lines(20, "c"));
}

// Runs work on a worker thread while the window's thread serves it; the worker's time in
// seconds.
double OnWorker(const std::function<void()>& work) {
  double seconds = 0;
  QEventLoop loop;
  std::thread worker([&] {
    const auto start = Clock::now();
    work();
    seconds = Since(start);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  return seconds;
}

struct ToolRun {
  double seconds = 0;       // from the click until the completion status and the file saved
  double longestGapMs = 0;  // the longest time the event loop did not come round meanwhile
  bool saved = false;       // the result file holds the box
};

// Clicks a tool's button as the user would and serves the window until the status line reports
// the run's completion (doneMark), the run has ended and the result file holds the box's bytes.
ToolRun ClickAndWait(MainWindow& window, App& app, QtMainView& view, const char* button,
                     const char* doneMark) {
  const Text mark = Gbk(doneMark);
  auto* status = window.Control<QLineEdit>("当前状态");
  status->clear();  // the last run's completion must not count
  ToolRun run;
  run.seconds = bench::Serve(
      [&] {
        return EncodeFromBox(status->text()).find(mark) != Text::npos &&
               !app.lastingRuns.Active() && app.saver.Idle() &&
               bench::FileSize(NativePath(app.state.resultPath)) ==
                   static_cast<long long>(view.resultModel().Bytes().size());
      },
      120, &run.longestGapMs, [&] { window.Control<QAbstractButton>(button)->click(); });
  run.saved = ReadTextFile(app.state.resultPath).text == view.ResultText();
  return run;
}

// A tool on the recording view, then one whole write of its result: the least the window's run
// can cost. (Saving after every kept line, as the window once did, now flushes every line to the
// disk: some 15 s for 100,000 lines, no floor worth measuring.)
double OnRecordingView(void (*tool)(MainView&), const Lists& lists) {
  RecordingView recording;
  recording.UserEditsSeed(lists.seeds);
  recording.UserEditsResult(lists.results);
  const auto start = Clock::now();
  tool(recording);
  const bool written = WriteTextFile("data\\jg-20.txt", recording.ResultText());
  const double seconds = Since(start);
  if (!written) std::printf("  the recording view's result file could not be written\n");
  return seconds;
}

void Row(const char* what, double value, const char* unit = "") {
  std::printf("%-66s %10.3f %s\n", what, value, unit);
}

// The goals of one row: the figure over its floor must not pass limit.
bool Goal(const char* what, double value, const char* unit, double ratio, double limit,
          const char* against) {
  const bool holds = ratio <= limit;
  std::printf("%-58s %10.3f %-3s %6.2f %s (goal <= %.2f) %s\n", what, value, unit, ratio, against,
              limit, holds ? "holds" : "MISSED");
  return holds;
}

// A gap of the window's event loop: at most 50 ms, unless another limit is given.
bool GapGoal(const char* what, double ms, double limit = 50) {
  const bool holds = ms <= limit;
  std::printf("%-58s %10.1f ms  (goal <= %.0f ms) %s\n", what, ms, limit,
              holds ? "holds" : "MISSED");
  return holds;
}

// The result file's first `lines` lines.
Text FirstLines(const Text& text, int lines) {
  size_t end = 0;
  for (int i = 0; i < lines && end != Text::npos; ++i) {
    end = text.find(kCrLf, end);
    if (end != Text::npos) end += 2;
  }
  return end == Text::npos ? text : text.substr(0, end);
}

// The boxes with a result file of `lines` lines: the tool, a bare QsciScintilla and a bare
// QPlainTextEdit, each in a process of its own, on the same file. False when a file did not hold
// its box or a child failed.
bool BoxesAt(const std::filesystem::path& root, int lines, const Lists& lists) {
  const std::filesystem::path dir = root / ("boxes-" + std::to_string(lines));
  std::filesystem::create_directories(dir / "data");
  std::filesystem::current_path(dir);
  WriteSettings();
  const Text results = FirstLines(lists.results, lines);
  for (const char* file : {"data/jg-1.txt", "data/jg-2.txt"}) WriteFile(file, results);
  for (const char* file : {"data/zz-1.txt", "data/zz-2.txt"}) WriteFile(file, lists.seeds);
  // On the disk before the tool opens them, as a user's lists are: the first save's flush must not
  // also write out what this process just wrote.
  ::sync();
  std::filesystem::current_path(root);
  const QString file = QString::fromStdString((dir / "data/jg-1.txt").string());

  // A start-up takes tens of milliseconds for the shorter files, where one sample varies by half on
  // a shared machine: there each start-up is the median of five runs, the tool's taken before the
  // full run changes its files (the bare QPlainTextEdit with two million lines takes seconds, and
  // one run of each is enough there). Each of the tool's start-ups but the full run's also makes
  // the first three plain whole writes after opening, after a bare QPlainTextEdit as the full run
  // does: the slowest of the first keys' saves is compared with the median of the slowest of
  // those. A bare QPlainTextEdit runs once more so that the full run follows one too.
  const QString folder = QString::fromStdString(dir.string());
  const int runs = lines < kBigLines ? 5 : 1;
  std::vector<double> floors, plains, starts, firstWrites;
  std::map<std::string, double> scintilla, plain;
  bool firstFailed = false;
  for (int run = 0; run < runs; ++run) {
    scintilla = bench::RunChild({"--bare-scintilla", file});
    plain = bench::RunChild({"--bare-plain", file});
    floors.push_back(scintilla["startup_s"]);
    plains.push_back(plain["startup_s"]);
    auto first = bench::RunChild({"--tool-first-write", folder});
    firstFailed = firstFailed || first.count("failed") || first.count("plain_write_failed") ||
                  !first.count("first_plain_writes_max_s");
    starts.push_back(first["startup_s"]);
    firstWrites.push_back(first["first_plain_writes_max_s"]);
  }
  plain = bench::RunChild({"--bare-plain", file});
  plains.push_back(plain["startup_s"]);
  auto tool = bench::RunChild({"--tool", folder});
  starts.push_back(tool["startup_s"]);
  scintilla["startup_s"] = Median(floors);
  plain["startup_s"] = Median(plains);
  tool["startup_s"] = Median(starts);
  std::filesystem::remove_all(dir);

  std::printf("--- a result file of %d lines, %.1f MB (categories 1 and 2)\n", lines,
              results.size() / 1048576.0);
  const double floor = scintilla["startup_s"];
  Row("bare QsciScintilla: created, setText, shown, painted (s)", floor);
  Row("bare QPlainTextEdit: created, setPlainText, shown, painted (s)", plain["startup_s"]);
  Goal("the tool: window created until the box painted its text (s)", tool["startup_s"], "s",
       tool["startup_s"] / floor, 1.5, "x QsciScintilla");
  Goal("", tool["startup_s"], "s", tool["startup_s"] / plain["startup_s"], 0.15,
       "x QPlainTextEdit");
  Row("the tool: until the whole text is in the box (s)", tool["all_shown_s"]);
  Row("bare QsciScintilla: peak RSS (MB)", scintilla["peak_mb"]);
  Row("bare QPlainTextEdit: peak RSS (MB)", plain["peak_mb"]);
  Row("the tool at start-up: peak RSS (MB)", tool["startup_peak_mb"]);
  Goal("the tool, the whole text in: peak RSS (MB)", tool["peak_mb"], "MB",
       tool["peak_mb"] / scintilla["peak_mb"], 1.3, "x QsciScintilla");
  if (lines >= kBigLines)
    Goal("", tool["peak_mb"], "MB", tool["peak_mb"] / scintilla["peak_mb"], 0.7, "x QsciScintilla");
  std::printf("%-58s %10.3f MB  %6.2f x QsciScintilla (no goal: after every run below)\n",
              "the tool by its end: peak RSS (MB)", tool["end_peak_mb"],
              tool["end_peak_mb"] / scintilla["peak_mb"]);
  std::printf(
      "   peak RSS after the keys / crawl / switch / duplicate removal: %.0f / %.0f / %.0f / "
      "%.0f MB\n",
      tool["keys_peak_mb"], tool["crawl_peak_mb"], tool["switch_peak_mb"], tool["dedupe_peak_mb"]);
  const double write = tool["plain_write_s"];
  Row("one plain whole write of the same bytes, WriteTextFile (s)", write);
  Goal("the first three keys after opening: longest hold of the window (ms)",
       tool["first_keys_hold_max_s"] * 1e3, "ms", tool["first_keys_hold_max_s"] * 1e3 / 16, 1,
       "x 16 ms");
  Goal("the key that makes the text outgrow its room: hold (ms)", tool["outgrow_key_hold_s"] * 1e3,
       "ms", tool["outgrow_key_hold_s"] * 1e3 / 16, 1, "x 16 ms");
  // The first keys' saves are compared with the first plain writes after opening, made in the same
  // place of the run (see FirstPlainWrites), and, with no goal, with the later plain writes above.
  const double firstWritesMax = Median(firstWrites);
  Row("the first three plain whole writes after opening, the slowest (s)", firstWritesMax);
  Goal("the first three keys: key to the file, the slowest (s)", tool["first_keys_file_max_s"], "s",
       tool["first_keys_file_max_s"] / firstWritesMax, 1.5, "x those writes");
  std::printf("%-58s %10s     %6.2f x the write (no goal: see those writes)\n", "", "",
              tool["first_keys_file_max_s"] / write);
  Row("   the first key alone (s)", tool["first_key_file_s"]);
  Goal("a keystroke mid-box: key to viewport repainted, median (ms)", tool["key_shown_s"] * 1e3,
       "ms", tool["key_shown_s"] * 1e3 / 16, 1, "x 16 ms");
  Row("   the slowest of the ten (ms)", tool["key_shown_max_s"] * 1e3);
  Row("   the same in the bare QsciScintilla (unwrapped), median of 5 (ms)",
      scintilla["key_shown_s"] * 1e3);
  Goal("a keystroke mid-box: key to the file holding it (s)", tool["key_file_s"], "s",
       tool["key_file_s"] / write, 1.5, "x the write");
  Goal("ten keys in 0.2 s: last key to the file holding all, median of 3 (s)",
       tool["ten_keys_file_s"], "s", tool["ten_keys_file_s"] / write, 2, "x the write");
  Row("   the slowest of the three (s)", tool["ten_keys_file_max_s"]);
  GapGoal("longest event-loop gap: background showing and wrap", tool["background_gap_ms"]);
  GapGoal("longest event-loop gap: ten keys typed and saved", tool["typing_gap_ms"]);
  GapGoal("longest event-loop gap: a crawl appending for 0.5 s", tool["crawl_gap_ms"]);
  // The files of a category are read beside the window: switching holds it for a frame at most.
  GapGoal("longest event-loop gap: switching to category 2 and back", tool["switch_gap_ms"], 16);
  GapGoal("longest event-loop gap: duplicate removal", tool["dedupe_gap_ms"]);
  GapGoal("longest event-loop gap: refinement", tool["refine_gap_ms"]);
  Row("a crawl appending 1,000 lines from a worker, until saved (s)", tool["crawl_s"]);
  Row("switching to category 2 / back to 1, until shown and saved (s)", tool["switch_to_2_s"]);
  Row("", tool["switch_to_1_s"]);
  Goal("duplicate removal, click to completion and file saved (s)", tool["dedupe_s"], "s",
       tool["dedupe_s"] / floor, 2, "x QsciScintilla start-up");
  Goal("refinement, click to completion and file saved (s)", tool["refine_s"], "s",
       tool["refine_s"] / floor, 2, "x QsciScintilla start-up");
  Row("   until the box shows the whole list: duplicate removal (s)", tool["dedupe_shown_s"]);
  Row("   until the box shows the whole list: refinement (s)", tool["refine_shown_s"]);
  std::printf("   lines kept: %.0f of %d by duplicate removal, %.0f by refinement\n",
              tool["dedupe_lines"], lines, tool["refine_lines"]);
  const bool saved = tool["ten_keys_saved"] == 1 && tool["crawl_saved"] == 1 &&
                     tool["dedupe_saved"] == 1 && tool["refine_saved"] == 1;
  const bool whole = tool["box_lines"] == lines && tool["widget_lines"] >= lines &&
                     tool["keys_in_box"] == 10 && tool["outgrow_moved"] == 1;
  const bool failed = tool.count("failed") || tool.count("plain_write_failed") || firstFailed ||
                      scintilla.count("failed") || plain.count("failed");
  std::printf("   files equal their boxes: %s; the box held every line and key: %s%s\n",
              saved ? "yes" : "NO", whole ? "yes" : "NO", failed ? "; A CHILD FAILED" : "");
  return saved && whole && !failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bare-scintilla") == 0)
    return bench::BareScintillaChild(argc, argv, argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--bare-plain") == 0)
    return bench::BarePlainTextChild(argc, argv, argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--tool") == 0)
    return bench::ToolChild(argc, argv, argv[2], bench::ToolRun::kFull);
  if (argc == 3 && std::strcmp(argv[1], "--tool-first-write") == 0)
    return bench::ToolChild(argc, argv, argv[2], bench::ToolRun::kFirstWrite);

  const auto run = Clock::now();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kw-ui-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "data");
  std::filesystem::current_path(dir);
  WriteSettings();
  WriteFile("data/jg-1.txt", Lines(1000, "start keyword "));

  QApplication application(argc, argv);
  ApplyLook(application);
  QtMainView view;
  App app(view);
  app.saver.StartThread();  // saves beside the window's thread, as the tool makes them
  MainWindow window(app, view);
  window.show();
  QApplication::processEvents();
  auto saverIdle = [&] { return app.saver.Idle(); };
  auto* resultBox = window.Control<KeywordBox>("一级结果框");
  // The box shows a new text in pieces and wraps it afterwards: the appends are timed once that
  // is done and saved.
  auto settled = [&] { return !resultBox->HasPending() && app.saver.Idle(); };

  std::printf("%-66s %10s\n", "measure (medians)", "value");

  // 1. Append + save at two sizes of the box, the sizes alternating so that both see the same
  //    load of the machine. On the window's thread (the event loop runs after every call, so the
  //    coalesced showing and painting count too, and the saver's appends until it is idle), and
  //    from a worker until its read back (which waits until the window has taken every append).
  constexpr int kAppends = 2000, kRounds = 7;
  const int sizes[2] = {1000, 100000};
  std::vector<double> direct[2], fromWorker[2];
  for (int round = 0; round < kRounds; ++round) {
    for (int s = 0; s < 2; ++s) {
      view.SetResultText(Lines(sizes[s], "keyword "));
      bench::Serve(settled, 30);
      // One append first: showing it at the end makes the widget finish wrapping the text (the
      // crawl rows of part 3 show what that costs).
      view.AppendResultText("appended keyword\r\n");
      bench::Serve(settled, 30);
      const auto start = Clock::now();
      for (int i = 0; i < kAppends; ++i) {
        view.AppendResultText("appended keyword\r\n");
        QApplication::processEvents();
      }
      bench::Serve(saverIdle, 30);
      direct[s].push_back(Since(start) / kAppends * 1e6);
      view.SetResultText(Lines(sizes[s], "keyword "));
      bench::Serve(settled, 30);
      view.AppendResultText("appended keyword\r\n");
      bench::Serve(settled, 30);
      fromWorker[s].push_back(OnWorker([&] {
                                for (int i = 0; i < kAppends; ++i)
                                  view.AppendResultText("appended keyword\r\n");
                                view.ResultText();
                              }) /
                              kAppends * 1e6);
    }
  }
  for (int s = 0; s < 2; ++s) {
    std::printf("1. append + save on the window's thread, box of %6d lines (us)    %10.1f\n",
                sizes[s], Median(direct[s]));
  }
  Row("   ratio 100,000 / 1,000 lines", Median(direct[1]) / Median(direct[0]));
  for (int s = 0; s < 2; ++s) {
    std::printf("1. append from a worker until read back, box of %6d lines (us)    %10.1f\n",
                sizes[s], Median(fromWorker[s]));
  }
  Row("   ratio 100,000 / 1,000 lines", Median(fromWorker[1]) / Median(fromWorker[0]));

  // 2. The tools through the window, clicked, against the recording view with per-line saves,
  //    alternately.
  constexpr int kToolRounds = 5;
  bool allSaved = true;
  std::map<int, double> windowDedupe, windowRefine;
  double longestGapMs = 0;
  for (int lines : {100000, 200000}) {
    const Lists lists = MakeLists(lines, 20);
    view.SetSeedText(lists.seeds);
    std::vector<double> dedupe, refine, recDedupe, recRefine;
    for (int round = 0; round < kToolRounds; ++round) {
      view.SetResultText(lists.results);
      bench::Serve(saverIdle, 30);
      ToolRun run = ClickAndWait(window, app, view, "去除重复", " 去重复完成");
      dedupe.push_back(run.seconds);
      allSaved = allSaved && run.saved;
      if (lines == 200000) longestGapMs = std::max(longestGapMs, run.longestGapMs);
      recDedupe.push_back(OnRecordingView(DuplicateRemoval, lists));
      view.SetResultText(lists.results);
      bench::Serve(saverIdle, 30);
      run = ClickAndWait(window, app, view, "结果提纯", " 提纯完成");
      refine.push_back(run.seconds);
      allSaved = allSaved && run.saved;
      if (lines == 200000) longestGapMs = std::max(longestGapMs, run.longestGapMs);
      recRefine.push_back(OnRecordingView(SeedRefinement, lists));
    }
    windowDedupe[lines] = Median(dedupe);
    windowRefine[lines] = Median(refine);
    const std::string n = lines == 100000 ? "100,000" : "200,000";
    Row(("2. duplicate removal of " + n + " lines, window, click to file (s)").c_str(),
        Median(dedupe));
    Row("2. the logic on the recording view and one whole write (s)", Median(recDedupe));
    Row("   ratio window / recording view", Median(dedupe) / Median(recDedupe));
    Row(("2. seed refinement of " + n + " lines, window, click to file (s)").c_str(),
        Median(refine));
    Row("2. the logic on the recording view and one whole write (s)", Median(recRefine));
    Row("   ratio window / recording view", Median(refine) / Median(recRefine));
  }
  Row("   duplicate removal, ratio 200,000 / 100,000 lines",
      windowDedupe[200000] / windowDedupe[100000]);
  Row("   seed refinement, ratio 200,000 / 100,000 lines",
      windowRefine[200000] / windowRefine[100000]);
  Row("2. longest event-loop gap during the 200,000-line runs (ms)", longestGapMs);
  std::printf("%-66s %10s\n", "   result files equal their boxes", allSaved ? "yes" : "NO");

  // 3. The boxes with large result files, against bare widgets given the same text: the first
  //    100,000 and 200,000 lines of one generated list of 2,000,000, and the whole of it.
  std::printf("3. the boxes, each side in a process of its own (ratio: figure / floor)\n");
  {
    const Lists big = MakeLists(kBigLines, 20, 5, 13);
    for (int lines : {100000, 200000, kBigLines}) allSaved = BoxesAt(dir, lines, big) && allSaved;
  }

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  std::printf("the whole run: %.1f s\n", Since(run));
  return allSaved ? 0 : 1;
}
