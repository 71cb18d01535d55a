#include "tools/tool_run.h"

#include "tools/list_lines.h"

namespace kw {

void StartToolRun(App& app, ToolRun run) {
  StartWorker(app, [&app, run, lasting = app.lastingRuns.Begin()] {
    const LastingRuns::OnThisThread onLastingRun;
    RunSaves saves(app.state.resultSaves, app.saver);
    run(app.view, &saves, &app.state.listRewrites);
  });
}

size_t WriteListBack(MainView& view, ListRewrites* rewrites,
                     const std::vector<std::string_view>& kept) {
  // An empty new list needs no holding back: the emptying is its one whole write.
  if (!rewrites || kept.empty()) {
    view.SetResultText("");
    for (std::string_view line : kept) view.AppendResultText(WithLineEnd(line));
    return CountLines(view.ResultText());
  }
  // The rewrite ends however the run leaves here: a rewrite never ended would hold the box's
  // saves back for good.
  struct Rewrite {
    ListRewrites& rewrites;
    const ListRewrites::Id id = rewrites.Announce();
    ~Rewrite() { rewrites.End(id); }
  } rewrite{*rewrites};
  view.SetResultText("");
  for (std::string_view line : kept) view.AppendResultText(WithLineEnd(line));
  // A read after appends returns once they are in the box: the run's last line has taken effect,
  // and ending the rewrite now asks for its whole write. No change of the box, however like the
  // run's last line it looks, does that before.
  const Text after = view.ResultText();
  rewrites->End(rewrite.id);
  return CountLines(after);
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
