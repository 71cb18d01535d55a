#include "tools/tool_run.h"

namespace kw {

void StartToolRun(App& app, ToolRun run) {
  StartWorker(app, [&app, run, lasting = app.lastingRuns.Begin()] {
    const LastingRuns::OnThisThread onLastingRun;
    RunSaves saves(app.state.resultSaves, app.saver);
    run(app.view, &saves);
  });
}

void ShowClosingStatus(MainView& view, const Text& opening, const Text& closing, RunSaves* saves) {
  const Text note = saves ? saves->End() : Text();
  if (note.empty() && !(saves && saves->anyFailed())) {
    view.AppendStatus(closing);
  } else {
    view.SetStatus(opening);
    view.AppendStatus(closing + note);
  }
}

}  // namespace kw
