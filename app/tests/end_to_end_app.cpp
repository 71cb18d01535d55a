// The tool exactly as shipped, except that it asks the engine its first argument names. Built for
// the end-to-end test only; the shipped executable has no way to change its engine.
#include <cstdio>

#include "app/run_app.h"
#include "core/startup.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s host:port [Qt options]\n", argv[0]);
    return 2;
  }
  kw::EnterExecutableFolder();
  const kw::Text engineHost = argv[1];
  argv[1] = argv[0];  // the application sees the remaining arguments only
  kw::RunKeywordCrawler(argc - 1, argv + 1, engineHost);
}
