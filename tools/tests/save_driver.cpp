// Runs saves on a real result file until it is killed.
//   save_driver <folder> <seed>: a save session; after every completed save it writes one byte to
//     standard output, so the test knows how many saves finished.
//   save_driver <folder> dedupe|refine: loads category 1 of the folder's data folder, writes "r",
//     runs the tool as the window's button does, writes "d" and waits to be killed.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "core/categories.h"
#include "testing/recording_view.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"
#include "tools/tests/save_session.h"
#include "tools/tool_run.h"

namespace {

void Say(const char* what) {
  while (::write(STDOUT_FILENO, what, 1) < 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || ::chdir(argv[1]) != 0) return 2;
  kw::RecordingView view;
  kw::App app(view);
  const std::string mode = argv[2];
  if (mode == "dedupe" || mode == "refine") {
    kw::BindBoxReactions(app, view);
    kw::SelectCategory(app, 1);
    Say("r");
    {
      kw::RunSaves saves(app.state.resultSaves, app.saver);
      const kw::ToolRun run =
          mode == "dedupe" ? kw::ToolRun(kw::DuplicateRemoval) : kw::ToolRun(kw::SeedRefinement);
      run(view, &saves, &app.state.listRewrites);
    }
    Say("d");
    for (;;) ::pause();
  }
  app.state.resultPath = "data\\jg-1.txt";
  view.BindResultChanged([&app](const kw::BoxChange& change) {
    kw::SaveResultText(app, change);
    Say("s");
  });
  kw::SaveSession session(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  session.Begin(view);
  for (;;) session.Step(view);
}
