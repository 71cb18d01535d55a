// keyword-crawler: expands seed keywords into related keywords, level after level.
#include "core/startup.h"
#include "crawl/engine_host.h"
#include "ui/run_app.h"

int main(int argc, char** argv) {
  // Relative paths name the files beside the executable, whatever folder the tool was started in.
  kw::EnterExecutableFolder();
  kw::RunKeywordCrawler(argc, argv, kw::EngineHost());
}
