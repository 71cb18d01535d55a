// The real main window under load (run with QT_QPA_PLATFORM=offscreen):
//  1. one AppendResultText from a worker, with the save it raises, when the result box already
//     holds 1,000 and 100,000 lines: the cost must not grow with the box;
//  2. duplicate removal and seed refinement of 100,000 lines through the window, the result file
//     saved after every line, against 100,000 bare cross-thread round trips in the same run;
//  3. the whole-text paths: a set of 100,000 lines, a keystroke in that box;
//  0. first of all, start-up with a result file of 100,000 lines: the window created, its
//     settings and category 1 loaded, shown and painted.
#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/settings.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"
#include "ui/main_window.h"
#include "ui/platform.h"
#include "ui/qt_main_view.h"
#include "ui/text_box.h"

using namespace kw;
using Clock = std::chrono::steady_clock;

namespace {

std::string Lines(int count, const std::string& prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + "\r\n";
  return text;
}

// Runs work on a worker thread while the window's thread serves it; the worker's time in
// seconds.
double OnWorker(const std::function<void()>& work) {
  double seconds = 0;
  QEventLoop loop;
  std::thread worker([&] {
    const auto start = Clock::now();
    work();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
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

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kw-ui-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "data");
  std::filesystem::current_path(dir);
  {
    const std::string settings = "1\r\n0\r\nreserved\r\n" + Lines(20, "c");
    FILE* file = std::fopen("data/vexlo.txt", "wb");
    std::fwrite(settings.data(), 1, settings.size(), file);
    std::fclose(file);
    const std::string startResults = Lines(100000, "start keyword ");
    file = std::fopen("data/jg-1.txt", "wb");
    std::fwrite(startResults.data(), 1, startResults.size(), file);
    std::fclose(file);
  }

  QApplication application(argc, argv);
  ApplyLook(application);
  QtMainView view;
  App app(view);
  const auto startUp = Clock::now();
  MainWindow window(app, view);
  window.show();
  QApplication::processEvents();
  const double startUpMs = std::chrono::duration<double>(Clock::now() - startUp).count() * 1e3;
  const bool loaded = CountLines(view.ResultText()) == 100000;

  std::printf("%-62s %10s\n", "measure (medians)", "value");
  std::printf("%-62s %10.1f%s\n", "start-up with a 100,000-line result file (ms)", startUpMs,
              loaded ? "" : "  NOT LOADED");
  // 1. Append + save at two sizes of the box, the sizes alternating so that both see the same
  //    load of the machine. On the window's thread alone (the event loop runs after every call,
  //    as between a worker's calls, so the coalesced showing and painting count too), and the
  //    whole way from a worker.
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
      direct[s].push_back(std::chrono::duration<double>(Clock::now() - start).count() / kAppends *
                          1e6);
      view.SetResultText(Lines(sizes[s], "keyword "));
      fromWorker[s].push_back(OnWorker([&] {
                                for (int i = 0; i < kAppends; ++i)
                                  view.AppendResultText("appended keyword\r\n");
                              }) /
                              kAppends * 1e6);
    }
  }
  for (int s = 0; s < 2; ++s) {
    std::printf("append + save on the window's thread, box of %6d lines (us)   %10.1f\n", sizes[s],
                Median(direct[s]));
  }
  std::printf("%-62s %10.2f\n", "  ratio 100,000 / 1,000 lines",
              Median(direct[1]) / Median(direct[0]));
  for (int s = 0; s < 2; ++s) {
    std::printf("append + save from a worker, box of %6d lines (us)            %10.1f\n", sizes[s],
                Median(fromWorker[s]));
  }
  std::printf("%-62s %10.2f\n", "  ratio 100,000 / 1,000 lines",
              Median(fromWorker[1]) / Median(fromWorker[0]));

  // 2. The tools through the window against the floor of one round trip per line, measured
  //    alternately.
  constexpr int kLines = 100000, kToolRounds = 3;
  const std::string results = Lines(kLines, "keyword ");
  std::vector<double> bare, dedupe, refine;
  auto roundTrips = [&] {
    bare.push_back(OnWorker([&] {
      for (int i = 0; i < kLines; ++i) view.windowThread().Run([] {});
    }));
  };
  view.SetSeedText("keyword \r\n");
  for (int round = 0; round < kToolRounds; ++round) {
    roundTrips();
    view.SetResultText(results);
    dedupe.push_back(OnWorker([&] { DuplicateRemoval(view); }));
    roundTrips();
    view.SetResultText(results);
    refine.push_back(OnWorker([&] { SeedRefinement(view); }));
  }
  roundTrips();
  std::printf("%-62s %10.3f\n", "100,000 bare cross-thread round trips (s)", Median(bare));
  std::printf("%-62s %10.3f\n", "duplicate removal of 100,000 lines (s)", Median(dedupe));
  std::printf("%-62s %10.2f\n", "  ratio to the round trips", Median(dedupe) / Median(bare));
  std::printf("%-62s %10.3f\n", "seed refinement of 100,000 lines (s)", Median(refine));
  std::printf("%-62s %10.2f\n", "  ratio to the round trips", Median(refine) / Median(bare));

  // 3. The whole-text paths, for scale: a category load of 100,000 lines (set and saved whole)
  //    and one keystroke of the user in that box (read back from the widget, saved whole).
  {
    const auto start = Clock::now();
    view.SetResultText(results);
    QApplication::processEvents();
    std::printf("%-62s %10.1f\n", "set 100,000 lines, saved whole (ms)",
                std::chrono::duration<double>(Clock::now() - start).count() * 1e3);
    auto* box = window.Control<TextBox>("一级结果框");
    std::vector<double> keystrokes;
    for (int i = 0; i < 5; ++i) {
      const auto typed = Clock::now();
      box->textCursor().insertText(QStringLiteral("x"));  // as the user's edit
      keystrokes.push_back(std::chrono::duration<double>(Clock::now() - typed).count() * 1e3);
    }
    std::printf("%-62s %10.1f\n", "a keystroke in that box, saved whole (ms)", Median(keystrokes));
  }

  const bool saved = std::filesystem::file_size("data/jg-1.txt") == view.ResultText().size();
  std::printf("%-62s %10s\n", "result file equals the box", saved ? "yes" : "NO");

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return saved ? 0 : 1;
}
