// The tools write no file themselves: the result box's change reaction saves every change, so
// after a run the category's result file holds exactly the box.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/gbk.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"

namespace kw {
namespace {

TEST(ToolSaving, ResultFileHoldsTheBoxAfterEveryRun) {
  struct Tool {
    const char* name;
    void (*run)(MainView&);
    Text results;
    Text expected;
  };
  const std::vector<Tool> tools = {
      {"duplicate removal", DuplicateRemoval, Gbk("男鞋\r\n\r\n女鞋\r\n男鞋"),
       Gbk("\r\n女鞋\r\n男鞋\r\n")},
      {"duplicate removal, empty box", DuplicateRemoval, "", ""},
      {"seed refinement", SeedRefinement, Gbk("男鞋\r\n衣服\r\n女鞋"), Gbk("男鞋\r\n女鞋\r\n")},
      {"seed refinement, nothing kept", SeedRefinement, Gbk("衣服"), ""},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    TempDir dir;
    std::filesystem::create_directory(dir / "data");
    ScopedWorkingDir inDir(dir.path());
    WriteBytes(dir / "data/jg-1.txt", "old contents\r\n");
    RecordingView view;
    App app(view);
    app.state.seedPath = "data\\zz-1.txt";
    app.state.resultPath = "data\\jg-1.txt";
    view.UserEditsSeed(Gbk("鞋"));
    view.UserEditsResult(tool.results);
    BindBoxReactions(app, view);

    tool.run(view);

    EXPECT_EQ(view.ResultText(), tool.expected);
    EXPECT_EQ(ReadBytes(dir / "data/jg-1.txt"), tool.expected);
    // Nothing else was written: the seed file was never saved.
    EXPECT_FALSE(FileExists(dir / "data/zz-1.txt"));
  }
}

}  // namespace
}  // namespace kw
