// keyword-crawler: expands seed keywords into related keywords, level after level.
#include <QGuiApplication>

#include "app/engine_host.h"
#include "app/run_app.h"
#include "app/start_folder.h"

int main(int argc, char** argv) {
  // Relative paths name the files beside the executable, whatever folder the tool was started in;
  // a tool that can't enter that folder says so and ends.
  kw::EnterExecutableFolderOrStop(argc, argv);
  // The installed desktop entry's name: desktops match the running window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("keyword-crawler"));
  kw::RunKeywordCrawler(argc, argv, kw::EngineHost());
}
