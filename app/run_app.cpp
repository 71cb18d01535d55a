#include "app/run_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/bring_forward.h"
#include "app/demo_engine_start.h"
#include "app/instance_guard.h"
#include "core/app_state.h"
#include "text/gbk.h"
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

// A later start that could not hand over to the running tool says so and ends with status 1: it
// never ends without a word, and never starts a second writer of the data folder.
[[noreturn]] void StopBesideRunningTool(Claim claim, int argc, char** argv) {
  const char* why = "but it does not answer";
  std::string text = "这个 data 文件夹已经有一个关键词抓取工具在使用，但它没有响应。";
  if (claim == Claim::kNotEnding) {
    why = "and it does not end";
    text = "这个 data 文件夹已经有一个关键词抓取工具在使用，它的窗口已经关闭，但它一直没有结束。";
  } else if (claim == Claim::kOtherSession) {
    why = "in another session";
    text =
        "这个 data 文件夹已经有一个关键词抓取工具在另一个登录会话（例如另一个远程桌面连接）中"
        "使用。";
  }
  text +=
      "\r\n\r\n两个工具不能同时使用同一个 data 文件夹，所以这一个没有启动。请找到正在运行的那个"
      "工具并关闭它的窗口（它如果正显示着提示框，请先点“确定”）；如果它一直不响应、不结束，请在"
      "任务管理器（Linux 上是系统监视器）里结束 keyword-crawler 进程，然后再启动工具。";
  std::fprintf(stderr,
               "keyword-crawler: another keyword-crawler uses this data folder %s; not "
               "started\n",
               why);
  static int qtArgc = argc;
  QApplication application(qtArgc, argv);
  ApplyLook(application);
  ShowModalMessage(Gbk(text), Gbk("工具已经在运行"), Buttons::Ok);
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

void RunKeywordCrawler(int argc, char** argv, const Text& engineHost) {
  const bool demoEngine = TakeSwitch(argc, argv, "--demo-engine");
  // One tool per data folder. A later start ends here, before it has read or written anything,
  // once the running tool has been asked to show its window.
  const Claim claim = ClaimDataFolder();
  if (claim == Claim::kOtherShown) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (claim != Claim::kFirst) StopBesideRunningTool(claim, argc, argv);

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
