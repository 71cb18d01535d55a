// The tools write no file themselves: the result box's change reaction saves every change, so
// after a run the category's result file holds exactly the box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/categories.h"
#include "files/file_layer.h"
#include "testing/file_modes.h"
#include "testing/recording_file_layer.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "testing/text_support.h"
#include "text/gbk.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"

namespace kw {
namespace {

// A tool in a temporary folder whose category 1 holds `old` and category 2 a line of its own, with
// category 1 open.
struct TwoLists {
  explicit TwoLists(const Text& old) {
    std::filesystem::create_directory(dir / "data");
    WriteBytes(dir / "data/jg-1.txt", old);
    WriteBytes(dir / "data/jg-2.txt", "two\r\n");
    BindBoxReactions(app, view);
    SelectCategory(app, 1);
  }
  TempDir dir;
  ScopedWorkingDir inDir{dir.path()};
  RecordingView view;
  App app{view};
};

// A duplicate removal run as the window runs it, its saves reported to the result file's record.
void RemoveDuplicates(App& app, MainView& view) {
  RunSaves saves(app.state.resultSaves, app.saver);
  DuplicateRemoval(view, &saves, &app.state.listRewrites);
}

TEST(ToolSaving, ResultFileHoldsTheBoxAfterEveryRun) {
  struct Tool {
    const char* name;
    void (*run)(MainView&, RunSaves*, ListRewrites*);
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
      tool.run(view, &saves, &app.state.listRewrites);
    }

    EXPECT_EQ(view.ResultText(), tool.expected);
    EXPECT_EQ(ReadBytes(dir / "data/jg-1.txt"), tool.expected);
    // Nothing else was written: the seed file was never saved.
    EXPECT_FALSE(FileExists(dir / "data/zz-1.txt"));
  }
}

// The file keeps the old list while a run writes the box back, and the run's last line writes the
// new list whole: until then the file never holds an emptied or a cut list (it once did, after
// every change). A rewrite whose box is replaced meanwhile leaves its file with the old list, and
// what replaced the box is saved as usual.
TEST(ToolSaving, TheFileKeepsTheOldListUntilTheRunsLastLine) {
  struct Case {
    const char* what;
    void (*during)(App&, RecordingView&);  // done after the run's second change
    bool replaces;                         // during replaces the box's content
    const char* shown;                     // the file of the box at the end
  };
  const std::vector<Case> cases = {
      {"the run alone", nullptr, false, "data/jg-1.txt"},
      {"another category loaded", [](App& app, RecordingView&) { SelectCategory(app, 2); }, true,
       "data/jg-2.txt"},
      {"a crawl's start empties the box", [](App&, RecordingView& view) { view.SetResultText(""); },
       true, "data/jg-1.txt"},
  };
  const Text old = "a\r\nb\r\na\r\nc\r\nd\r\n";  // kept: b a c d
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoLists lists(old);
    const TempDir& dir = lists.dir;
    RecordingView& view = lists.view;
    App& app = lists.app;
    std::vector<std::string> files;  // jg-1.txt after every change of the run
    view.BindResultChanged([&](const BoxChange& change) {
      SaveResultText(app, change);
      files.push_back(ReadBytes(dir / "data/jg-1.txt"));
      if (files.size() == 2 && c.during) c.during(app, view);
    });

    RemoveDuplicates(app, view);

    ASSERT_GE(files.size(), 3u);
    const size_t held = c.replaces ? 2 : files.size() - 1;
    for (size_t i = 0; i < held; ++i) EXPECT_EQ(files[i], old) << "after change " << i + 1;
    EXPECT_EQ(ReadBytes(dir / c.shown), view.ResultText());
    // The rewrite given up for another category's list leaves the old one in its file.
    if (std::string(c.shown) != "data/jg-1.txt") {
      EXPECT_EQ(ReadBytes(dir / "data/jg-1.txt"), old);
    }
  }
}

// Keys the user types into the box while a run writes its list back reach the file at once, as
// every edit does: the run's hold ends at the user's first edit, and the run's later lines are
// saved as they come. A category opened or a crawl started before the list is whole (each once lost
// the keys, the file keeping the old list) then finds them in the file.
TEST(ToolSaving, KeysTypedWhileARunWritesItsListBackReachTheFile) {
  struct Case {
    const char* what;
    void (*after)(App&, RecordingView&);  // done right after the user's edit
    Text end;                             // jg-1.txt at the end
    const char* shown;                    // the file of the box at the end
  };
  const Text typed = "typed\r\n";
  const std::vector<Case> cases = {
      // The box at the edit: the run's first line and the keys, then the run's other lines.
      {"the run goes on", nullptr, "b\r\ntyped\r\na\r\nc\r\nd\r\n", "data/jg-1.txt"},
      {"another category loaded", [](App& app, RecordingView&) { SelectCategory(app, 2); },
       "b\r\ntyped\r\n", "data/jg-2.txt"},
      {"a crawl's start empties the box", [](App&, RecordingView& view) { view.SetResultText(""); },
       "a\r\nc\r\nd\r\n", "data/jg-1.txt"},
  };
  const Text old = "a\r\nb\r\na\r\nc\r\nd\r\n";  // kept: b a c d
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoLists lists(old);
    const TempDir& dir = lists.dir;
    RecordingView& view = lists.view;
    App& app = lists.app;
    int changes = 0;
    Text afterEdit;  // jg-1.txt right after the user's edit
    view.BindResultChanged([&](const BoxChange& change) {
      SaveResultText(app, change);
      if (++changes != 2) return;  // the run's emptying, then its first line
      view.UserEditsResult(view.ResultText() + typed);
      afterEdit = ReadBytes(dir / "data/jg-1.txt");
      if (c.after) c.after(app, view);
    });

    RemoveDuplicates(app, view);

    EXPECT_EQ(afterEdit, "b\r\n" + typed);
    EXPECT_EQ(ReadBytes(dir / "data/jg-1.txt"), c.end);
    EXPECT_EQ(ReadBytes(dir / c.shown), view.ResultText());
  }
}

// Only the run's own last line completes its whole write: a crawl's block that ends with the same
// keyword, coming in right before it, is held like any other change (it once wrote the file whole
// without the run's last line).
TEST(ToolSaving, ACrawlBlockEndingWithTheRunsLastLineDoesNotCompleteTheRun) {
  // Appends a crawl's block right before the run's last line.
  class CrawlBeforeLastLine : public RecordingView {
   public:
    void AppendResultText(const Text& text) override {
      if (text == "d\r\n" && !crawled_) {
        crawled_ = true;
        RecordingView::AppendResultText("x\r\nd\r\n");
      }
      RecordingView::AppendResultText(text);
    }

   private:
    bool crawled_ = false;
  };
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  ScopedWorkingDir inDir(dir.path());
  const Text old = "a\r\nb\r\na\r\nc\r\nd\r\n";  // kept: b a c d
  WriteBytes(dir / "data/jg-1.txt", old);
  CrawlBeforeLastLine view;
  App app(view);
  BindBoxReactions(app, view);
  SelectCategory(app, 1);
  std::vector<std::string> files;  // jg-1.txt after every change
  view.BindResultChanged([&](const BoxChange& change) {
    SaveResultText(app, change);
    files.push_back(ReadBytes(dir / "data/jg-1.txt"));
  });

  RemoveDuplicates(app, view);

  const Text whole = "b\r\na\r\nc\r\nx\r\nd\r\nd\r\n";
  EXPECT_EQ(view.ResultText(), whole);
  EXPECT_EQ(ReadBytes(dir / "data/jg-1.txt"), whole);
  ASSERT_EQ(files.size(), 6u);  // the emptying, three lines, the crawl's block, the last line
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(files[i] == old || files[i] == whole)
        << "after change " << i + 1 << ": " << files[i];
  }
}

// A run whose result saves fail says so once, in its closing status, naming the file; a run whose
// saves succeed after an earlier failure was mended says nothing of it.
TEST(ToolSaving, ARunWhoseSavesFailedSaysSoAtItsEnd) {
  struct Tool {
    const char* name;
    void (*run)(MainView&, RunSaves*, ListRewrites*);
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
    SetMode((dir / "data/jg-2.txt"), 0444);

    {
      RunSaves saves(app.state.resultSaves, app.saver);
      tool.run(view, &saves, &app.state.listRewrites);
    }
    EXPECT_EQ(view.Status(), tool.opening + tool.closing + note);
    EXPECT_EQ(ReadBytes(dir / "data/jg-2.txt"), "kept\r\n");
    // Said once for the run, not once per line.
    const auto calls = view.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const auto& c) { return c.text.find(note) != Text::npos; }),
              1);

    // Writable again: the run's first save rewrites the file whole, and the run ends as usual.
    SetMode((dir / "data/jg-2.txt"), 0644);
    view.UserEditsResult(tool.results);
    {
      RunSaves saves(app.state.resultSaves, app.saver);
      tool.run(view, &saves, &app.state.listRewrites);
    }
    EXPECT_EQ(view.Status(), tool.opening + tool.closing);
    EXPECT_EQ(ReadBytes(dir / "data/jg-2.txt"), view.ResultText());
  }
}

// A run's end names the result files whose saves failed during the run and were not mended since,
// and no other: an earlier failed save in another category is not the run's. The run writes its
// list with one whole write, which fails or is made.
TEST(ToolSaving, ARunNamesOnlyItsOwnUnmendedFailures) {
  struct Case {
    const char* what;
    int failingRenames;  // of the run's whole writes
    Text note;
  };
  const std::vector<Case> cases = {
      {"the run's write made", 0, ""},
      {"the run's write failed", 1, Gbk(" 结果没有全部保存：写入 data\\jg-1.txt 失败！")},
  };
  const Text opening = Gbk("  现在开始对 3行 关键词进行去重复操作，");
  const Text closing = Gbk(" 去重复完成，现在还有 2 个结果关键词！");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir / "data");
    ScopedWorkingDir inDir(dir.path());
    RecordingView view;
    App app(view);
    BindBoxReactions(app, view);
    WriteBytes(dir / "data/jg-3.txt", "three\r\n");
    SetMode((dir / "data/jg-3.txt"), 0444);
    SelectCategory(app, 3);
    view.UserEditsResult("typed\r\n");
    ASSERT_EQ(view.Status(), Gbk("  当前状态： 括展关键词 保存失败！无法写入 data\\jg-3.txt"));
    SelectCategory(app, 1);
    view.UserEditsResult(Gbk("男鞋\r\n女鞋\r\n男鞋\r\n"));

    {
      RecordingFileLayer layer;
      UseFileLayer use(layer);
      layer.Fail("rename", c.failingRenames);
      RunSaves saves(app.state.resultSaves, app.saver);
      DuplicateRemoval(view, &saves, &app.state.listRewrites);
      EXPECT_EQ(layer.Count("rename TMP jg-1.txt"), 1);
    }

    const Text status = view.Status();
    EXPECT_EQ(status.find("jg-3"), Text::npos) << GbkToUtf8(status);
    if (c.note.empty()) {
      // The other category's failure is not named: the line reads as the run went.
      EXPECT_EQ(GbkToUtf8(status), GbkToUtf8(opening + closing));
      EXPECT_EQ(ReadBytes(dir / "data/jg-1.txt"), view.ResultText());
    } else {
      EXPECT_EQ(GbkToUtf8(status), GbkToUtf8(opening + closing + c.note));
      EXPECT_EQ(ReadBytes(dir / "data/jg-1.txt"), Gbk("男鞋\r\n女鞋\r\n男鞋\r\n"));
    }
  }
}

}  // namespace
}  // namespace kw
