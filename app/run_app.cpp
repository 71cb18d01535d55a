#include "app/run_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "core/app_state.h"
#include "ui/closing.h"
#include "ui/main_window.h"
#include "ui/platform.h"
#include "ui/qt_main_view.h"

namespace kw {

void RunKeywordCrawler(int argc, char** argv, const Text& engineHost) {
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
  window->show();
  const int status = QApplication::exec();

  // Nothing is lost on the way out: every save is made, or kept beside its file and named.
  FinishAfterClose(*app, *view);

  // Every save asked for is made, so no file write is under way now. Workers may be waiting for
  // this thread; they end with the process, without unwinding anything they still hold.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace kw
