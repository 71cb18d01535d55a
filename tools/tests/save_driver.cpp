// Runs a save session on a real result file until it is killed. After every completed save it
// writes one byte to standard output, so the test knows how many saves finished.
//   save_driver <folder> <seed>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "core/categories.h"
#include "testing/recording_view.h"
#include "tools/tests/save_session.h"

int main(int argc, char** argv) {
  if (argc != 3 || ::chdir(argv[1]) != 0) return 2;
  kw::RecordingView view;
  kw::App app(view);
  app.state.resultPath = "data\\jg-1.txt";
  view.BindResultChanged([&app](const kw::BoxChange& change) {
    kw::SaveResultText(app, change);
    while (::write(STDOUT_FILENO, "s", 1) < 0) {
    }
  });
  kw::SaveSession session(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  session.Begin(view);
  for (;;) session.Step(view);
}
