#include "app/run_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/bring_forward.h"
#include "app/demo_engine_start.h"
#include "app/instance_guard.h"
#include "core/app_state.h"
#include "core/gbk.h"
#include "ui/closing.h"
#include "ui/main_window.h"
#include "ui/platform.h"
#include "ui/qt_main_view.h"

namespace kw {

namespace {

// Takes the switch out of the arguments; whether it was there.
bool TakeSwitch(int& argc, char** argv, const char* name) {
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) {
      found = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return found;
}

}  // namespace

void RunKeywordCrawler(int argc, char** argv, const Text& engineHost) {
  const bool demoEngine = TakeSwitch(argc, argv, "--demo-engine");
  // One tool per data folder. A later start ends here, before it has read or written anything,
  // once the running tool has been asked to show its window.
  if (ClaimDataFolder() == Claim::kOtherShown) {
    std::fflush(nullptr);
    std::_Exit(0);
  }

  // Everything here lives until the process ends: workers may still use it at the very end.
  static int qtArgc = argc;
  auto* application = new QApplication(qtArgc, argv);
  ApplyLook(*application);
  // A message box that a worker left open must not keep the tool alive after the window closed.
  QApplication::setQuitOnLastWindowClosed(false);

  auto* view = new QtMainView;
  auto* app = new App(*view);
  app->engineHost = engineHost;
  // The user may name another engine here; it is read at every start of a crawl, never written.
  app->engineFile = "data\\engine.txt";
  // Saves are made beside the window's thread from now on (or on it, when no thread can start).
  app->saver.StartThread();
  auto* window = new MainWindow(*app, *view);
  QObject::connect(window, &MainWindow::closed, application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  QObject::connect(window, &MainWindow::closed, [] { MarkWindowClosed(); });
  window->show();
  // A later start on this data folder brings this window forward, through the window's thread.
  ServeLaterStarts([view, window] {
    view->windowThread().Run([window] {
      // Checked here, on the window's thread, where the window closes.
      if (!WindowClosed()) BringForward(window);
    });
  });
  if (demoEngine) {
    StartDemoEngine(engineHost, [view](const Text& note) {
      view->ShowMessage(note, Gbk("示范搜索引擎"), Buttons::Ok);
    });
  }
  const int status = QApplication::exec();

  // Nothing is lost on the way out: every save is made, or kept beside its file and named.
  FinishAfterClose(*app, *view);

  // Every save asked for is made, so no file write is under way now. Workers may be waiting for
  // this thread; they end with the process, without unwinding anything they still hold.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace kw
