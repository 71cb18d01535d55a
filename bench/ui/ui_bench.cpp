// The real main window under load (run with QT_QPA_PLATFORM=offscreen). One run prints:
//  0. start-up with a result file of 100,000 lines: the window created, its settings and
//     category 1 loaded, shown and painted;
//  1. one AppendResultText with the save it raises, when the result box already holds 1,000 and
//     100,000 lines, on the window's thread and from a worker: the cost must not grow with the box;
//  2. duplicate removal and seed refinement of 100,000 and 200,000 lines through the window, from
//     the click until the completion status (the result file saved), against the same runs on the
//     recording view with the result file saved after every kept line, in the same process; and
//     the longest gap the window's event loop had during the 200,000-line runs;
//  3. the whole-text paths: a set of 100,000 lines, a keystroke in that box;
//  4. a result file of 2,000,000 lines (about 50 MB): start-up of the tool beside a bare
//     QPlainTextEdit handed the same text with setPlainText and shown, and duplicate removal over
//     it; each in a process of its own (this program started again), for its peak memory.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/keyword_lists.h"
#include "core/app_state.h"
#include "core/gbk.h"
#include "core/text_file.h"
#include "testing/recording_view.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"
#include "ui/box_codec.h"
#include "ui/keyword_box.h"
#include "ui/main_window.h"
#include "ui/platform.h"
#include "ui/qt_main_view.h"

using namespace kw;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBigLines = 2000000;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Lines(int count, const std::string& prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + "\r\n";
  return text;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteSettings() {
  WriteFile("data/vexlo.txt", "1\r\n0\r\nreserved\r\n" + Lines(20, "c"));
}

// The process's peak resident memory so far, in MB.
double PeakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct ToolRun {
  double seconds = 0;       // from the click until the completion status
  double longestGapMs = 0;  // the longest time the event loop did not come round meanwhile
  bool saved = false;       // the result file holds the box
};

// Clicks a tool's button as the user would and serves the window until the status line reports
// the run's completion (doneMark) and the run has ended.
ToolRun ClickAndWait(MainWindow& window, App& app, QtMainView& view, const char* button,
                     const char* doneMark) {
  const Text mark = Gbk(doneMark);
  auto* status = window.Control<QLineEdit>("当前状态");
  ToolRun run;
  QEventLoop loop;
  QTimer tick;
  auto last = Clock::now();
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    const auto now = Clock::now();
    run.longestGapMs =
        std::max(run.longestGapMs, std::chrono::duration<double>(now - last).count() * 1e3);
    last = now;
    if (EncodeFromBox(status->text()).find(mark) != Text::npos && !app.lastingRuns.Active())
      loop.quit();
  });
  status->clear();  // the last run's completion must not count
  tick.start(1);
  const auto start = Clock::now();
  last = start;
  window.Control<QAbstractButton>(button)->click();
  loop.exec();
  run.seconds = Since(start);
  run.saved = ReadTextFile(app.state.resultPath).text == view.ResultText();
  return run;
}

// A tool on the recording view with the result file saved after every change, as the window
// saves it.
double OnRecordingView(void (*tool)(MainView&), const Lists& lists) {
  RecordingView recording;
  recording.UserEditsSeed(lists.seeds);
  recording.UserEditsResult(lists.results);
  App app(recording);
  app.state.seedPath = "data\\zz-20.txt";
  app.state.resultPath = "data\\jg-20.txt";
  BindBoxReactions(app, recording);
  const auto start = Clock::now();
  tool(recording);
  const double seconds = Since(start);
  if (ReadTextFile(app.state.resultPath).text != recording.ResultText())
    std::printf("  the recording view's result file does not hold its box\n");
  return seconds;
}

// --- 4. the big file, each side in a process of its own ---

// A bare QPlainTextEdit handed the file's text (decoded beforehand) with setPlainText and shown.
int BareWidgetChild(int argc, char** argv, const char* file) {
  QApplication application(argc, argv);
  QFile in(QString::fromLocal8Bit(file));
  if (!in.open(QIODevice::ReadOnly)) return 1;
  QString text;
  {
    const QByteArray bytes = in.readAll();
    QStringDecoder decoder("GBK");
    text = decoder.decode(bytes);
  }
  QPlainTextEdit edit;
  edit.resize(280, 300);
  const auto start = Clock::now();
  edit.setPlainText(text);
  edit.show();
  QApplication::processEvents();
  QApplication::processEvents();
  std::printf("startup_s %.3f\npeak_mb %.1f\nblocks %d\n", Since(start), PeakMb(),
              edit.blockCount());
  return 0;
}

// The tool in the folder dir (data/jg-1.txt the big file): start-up, then duplicate removal.
int ToolChild(int argc, char** argv, const char* dir) {
  std::filesystem::current_path(dir);
  QApplication application(argc, argv);
  ApplyLook(application);
  QtMainView view;
  App app(view);
  const auto start = Clock::now();
  MainWindow window(app, view);
  window.show();
  QApplication::processEvents();
  QApplication::processEvents();
  std::printf("startup_s %.3f\npeak_mb %.1f\n", Since(start), PeakMb());
  std::fflush(stdout);
  const ToolRun run = ClickAndWait(window, app, view, "去除重复", " 去重复完成");
  std::printf("dedupe_s %.3f\ndedupe_gap_ms %.1f\ndedupe_peak_mb %.1f\nsaved %d\n", run.seconds,
              run.longestGapMs, PeakMb(), run.saved ? 1 : 0);
  return 0;
}

std::map<std::string, double> RunChild(const QStringList& arguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), arguments);
  child.waitForFinished(-1);
  std::map<std::string, double> figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() == 2) figures[parts[0].toStdString()] = parts[1].toDouble();
  }
  return figures;
}

void Row(const char* what, double value, const char* unit = "") {
  std::printf("%-66s %10.3f %s\n", what, value, unit);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bare-widget") == 0)
    return BareWidgetChild(argc, argv, argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--tool") == 0) return ToolChild(argc, argv, argv[2]);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kw-ui-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "data");
  std::filesystem::current_path(dir);
  WriteSettings();
  WriteFile("data/jg-1.txt", Lines(100000, "start keyword "));

  QApplication application(argc, argv);
  ApplyLook(application);
  QtMainView view;
  App app(view);
  const auto startUp = Clock::now();
  MainWindow window(app, view);
  window.show();
  QApplication::processEvents();
  const double startUpMs = Since(startUp) * 1e3;
  const bool loaded = CountLines(view.ResultText()) == 100000;

  std::printf("%-66s %10s\n", "measure (medians)", "value");
  std::printf("%-66s %10.1f%s\n", "0. start-up with a 100,000-line result file (ms)", startUpMs,
              loaded ? "" : "  NOT LOADED");

  // 1. Append + save at two sizes of the box, the sizes alternating so that both see the same
  //    load of the machine. On the window's thread alone (the event loop runs after every call,
  //    so the coalesced showing and painting count too), and from a worker until its read back
  //    (which waits until the window has taken every append).
  constexpr int kAppends = 2000, kRounds = 7;
  const int sizes[2] = {1000, 100000};
  std::vector<double> direct[2], fromWorker[2];
  for (int round = 0; round < kRounds; ++round) {
    for (int s = 0; s < 2; ++s) {
      view.SetResultText(Lines(sizes[s], "keyword "));
      QApplication::processEvents();
      const auto start = Clock::now();
      for (int i = 0; i < kAppends; ++i) {
        view.AppendResultText("appended keyword\r\n");
        QApplication::processEvents();
      }
      direct[s].push_back(Since(start) / kAppends * 1e6);
      view.SetResultText(Lines(sizes[s], "keyword "));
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
    std::printf("1. append + save from a worker, box of %6d lines (us)             %10.1f\n",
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
      ToolRun run = ClickAndWait(window, app, view, "去除重复", " 去重复完成");
      dedupe.push_back(run.seconds);
      allSaved = allSaved && run.saved;
      if (lines == 200000) longestGapMs = std::max(longestGapMs, run.longestGapMs);
      recDedupe.push_back(OnRecordingView(DuplicateRemoval, lists));
      view.SetResultText(lists.results);
      run = ClickAndWait(window, app, view, "结果提纯", " 提纯完成");
      refine.push_back(run.seconds);
      allSaved = allSaved && run.saved;
      if (lines == 200000) longestGapMs = std::max(longestGapMs, run.longestGapMs);
      recRefine.push_back(OnRecordingView(SeedRefinement, lists));
    }
    windowDedupe[lines] = Median(dedupe);
    windowRefine[lines] = Median(refine);
    const std::string n = lines == 100000 ? "100,000" : "200,000";
    Row(("2. duplicate removal of " + n + " lines, window, click to status (s)").c_str(),
        Median(dedupe));
    Row("2. the same on the recording view, saved per line (s)", Median(recDedupe));
    Row("   ratio window / recording view", Median(dedupe) / Median(recDedupe));
    Row(("2. seed refinement of " + n + " lines, window, click to status (s)").c_str(),
        Median(refine));
    Row("2. the same on the recording view, saved per line (s)", Median(recRefine));
    Row("   ratio window / recording view", Median(refine) / Median(recRefine));
  }
  Row("   duplicate removal, ratio 200,000 / 100,000 lines",
      windowDedupe[200000] / windowDedupe[100000]);
  Row("   seed refinement, ratio 200,000 / 100,000 lines",
      windowRefine[200000] / windowRefine[100000]);
  Row("2. longest event-loop gap during the 200,000-line runs (ms)", longestGapMs);
  std::printf("%-66s %10s\n", "   result files equal their boxes", allSaved ? "yes" : "NO");

  // 3. The whole-text paths, for scale: a category load of 100,000 lines (set and saved whole)
  //    and one keystroke of the user in that box (read back from the widget, saved whole).
  {
    const std::string results = Lines(100000, "keyword ");
    const auto start = Clock::now();
    view.SetResultText(results);
    QApplication::processEvents();
    Row("3. set 100,000 lines, saved whole (ms)", Since(start) * 1e3);
    auto* box = window.Control<KeywordBox>("一级结果框");
    std::vector<double> keystrokes;
    for (int i = 0; i < 5; ++i) {
      const auto typed = Clock::now();
      box->insert(QStringLiteral("x"));  // as the user's edit
      keystrokes.push_back(Since(typed) * 1e3);
    }
    Row("3. a keystroke in that box, saved whole (ms)", Median(keystrokes));
  }
  const bool saved = std::filesystem::file_size("data/jg-1.txt") == view.ResultText().size();
  std::printf("%-66s %10s\n", "   result file equals the box", saved ? "yes" : "NO");

  // 4. The big file.
  {
    const std::filesystem::path bigDir = dir / "big";
    std::filesystem::create_directories(bigDir / "data");
    std::filesystem::current_path(bigDir);
    WriteSettings();
    const Lists big = MakeLists(kBigLines, 20, 5, 17);
    WriteFile("data/jg-1.txt", big.results);
    std::printf("4. a result file of %d lines, %.1f MB\n", kBigLines,
                big.results.size() / 1048576.0);
    std::filesystem::current_path(dir);
    auto bare =
        RunChild({"--bare-widget", QString::fromStdString((bigDir / "data/jg-1.txt").string())});
    auto tool = RunChild({"--tool", QString::fromStdString(bigDir.string())});
    Row("4. bare QPlainTextEdit: setPlainText and shown (s)", bare["startup_s"]);
    Row("4. the tool: start-up, window shown (s)", tool["startup_s"]);
    Row("   ratio tool / bare widget", tool["startup_s"] / bare["startup_s"]);
    Row("4. bare QPlainTextEdit: peak RSS (MB)", bare["peak_mb"]);
    Row("4. the tool after start-up: peak RSS (MB)", tool["peak_mb"]);
    Row("   ratio tool / bare widget", tool["peak_mb"] / bare["peak_mb"]);
    Row("4. duplicate removal over it, click to status (s)", tool["dedupe_s"]);
    Row("   ratio to the bare widget's start-up", tool["dedupe_s"] / bare["startup_s"]);
    Row("4. longest event-loop gap during it (ms)", tool["dedupe_gap_ms"]);
    Row("4. the tool's peak RSS by its end (MB)", tool["dedupe_peak_mb"]);
    std::printf("%-66s %10s\n", "   result file equals the box", tool["saved"] == 1 ? "yes" : "NO");
    allSaved = allSaved && tool["saved"] == 1;
  }

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return saved && allSaved ? 0 : 1;
}
