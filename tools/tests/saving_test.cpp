// The tools write no file themselves: the result box's change reaction saves every change, so
// after a run the category's result file holds exactly the box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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
    void (*run)(MainView&, RunSaves*);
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

    {
      RunSaves saves(app.state.resultSaves, app.saver);
      tool.run(view, &saves);
    }

    EXPECT_EQ(view.ResultText(), tool.expected);
    EXPECT_EQ(ReadBytes(dir / "data/jg-1.txt"), tool.expected);
    // Nothing else was written: the seed file was never saved.
    EXPECT_FALSE(FileExists(dir / "data/zz-1.txt"));
  }
}

// A run whose result saves fail says so once, in its closing status, naming the file; a run whose
// saves succeed after an earlier failure was mended says nothing of it.
TEST(ToolSaving, ARunWhoseSavesFailedSaysSoAtItsEnd) {
  struct Tool {
    const char* name;
    void (*run)(MainView&, RunSaves*);
    Text results, opening, closing;
  };
  const std::vector<Tool> tools = {
      {"duplicate removal", DuplicateRemoval, Gbk("男鞋\r\n女鞋\r\n男鞋\r\n"),
       Gbk("  现在开始对 3行 关键词进行去重复操作，"),
       Gbk(" 去重复完成，现在还有 2 个结果关键词！")},
      {"seed refinement", SeedRefinement, Gbk("男鞋\r\n衣服\r\n女鞋\r\n"),
       Gbk("  现在开始对 3行 关键词进行提纯操作，对比种子有 1 个，"),
       Gbk(" 提纯完成，现在还有 2 个结果关键词！")},
  };
  const Text note = Gbk(" 结果没有全部保存：写入 data\\jg-2.txt 失败！");
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    TempDir dir;
    std::filesystem::create_directory(dir / "data");
    ScopedWorkingDir inDir(dir.path());
    RecordingView view;
    App app(view);
    app.state.seedPath = "data\\zz-2.txt";
    app.state.resultPath = "data\\jg-2.txt";
    view.UserEditsSeed(Gbk("鞋"));
    view.UserEditsResult(tool.results);
    BindBoxReactions(app, view);
    WriteBytes(dir / "data/jg-2.txt", "kept\r\n");
    ::chmod((dir / "data/jg-2.txt").c_str(), 0444);

    {
      RunSaves saves(app.state.resultSaves, app.saver);
      tool.run(view, &saves);
    }
    EXPECT_EQ(view.Status(), tool.opening + tool.closing + note);
    EXPECT_EQ(ReadBytes(dir / "data/jg-2.txt"), "kept\r\n");
    // Said once for the run, not once per line.
    const auto calls = view.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const auto& c) { return c.text.find(note) != Text::npos; }),
              1);

    // Writable again: the run's first save rewrites the file whole, and the run ends as usual.
    ::chmod((dir / "data/jg-2.txt").c_str(), 0644);
    view.UserEditsResult(tool.results);
    {
      RunSaves saves(app.state.resultSaves, app.saver);
      tool.run(view, &saves);
    }
    EXPECT_EQ(view.Status(), tool.opening + tool.closing);
    EXPECT_EQ(ReadBytes(dir / "data/jg-2.txt"), view.ResultText());
  }
}

}  // namespace
}  // namespace kw
