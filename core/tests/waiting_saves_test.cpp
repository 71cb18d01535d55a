// The categories and the settings with the saver on its own thread, as in the tool: what a load, a
// choice or a run's end sees while saves still wait to be made.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/categories.h"
#include "core/settings.h"
#include "core/startup.h"
#include "files/file_layer.h"
#include "testing/data_folder.h"
#include "testing/file_modes.h"
#include "testing/recording_file_layer.h"
#include "testing/saver_hold.h"
#include "testing/text_support.h"

namespace kw {
namespace {

class WaitingSavesTest : public DataFolderTest {
 protected:
  WaitingSavesTest() {
    WriteBytes(Data("vexlo.txt"), DefaultSettingsText());
    EXPECT_TRUE(app_.saver.StartThread());
  }
  // Holds the saver's thread until Release: everything asked for meanwhile waits.
  void Hold() { hold_.emplace(app_.saver); }
  // Lets the saver go and waits until every save asked for is made.
  void Release() {
    hold_->Release();
    hold_.reset();
  }

  // Goes before the saver: a test that stopped while the saver was held lets it go.
  std::optional<SaverHold> hold_;
};

// Clicking the category already shown, while the saves of the keys just typed still wait, shows
// those keys and keeps them in the files: right after start-up, whose paths name category 1 by
// the working folder's path, and in a category chosen by its button.
TEST_F(WaitingSavesTest, ReselectingTheCurrentCategoryKeepsEveryKey) {
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    const std::string seed = Data("zz-" + std::to_string(n) + ".txt");
    const std::string result = Data("jg-" + std::to_string(n) + ".txt");
    WriteBytes(seed, "s");
    WriteBytes(result, "r1\r\n");
    StartUp(app_);
    if (n != 1) SelectCategory(app_, n);
    ASSERT_EQ(view_.ResultText(), "r1\r\n");

    Hold();
    view_.UserEditsSeed("sx");
    view_.UserEditsResult("r1\r\nx");
    SelectCategory(app_, n);
    EXPECT_EQ(view_.SeedText(), "sx");
    EXPECT_EQ(view_.ResultText(), "r1\r\nx");
    Release();
    view_.AppendResultText("\r\nr2\r\n");
    app_.saver.Wait();
    EXPECT_EQ(ReadBytes(seed), "sx");
    EXPECT_EQ(ReadBytes(result), "r1\r\nx\r\nr2\r\n");
    EXPECT_EQ(view_.ResultText(), "r1\r\nx\r\nr2\r\n");
  }
}

// A run's end names a result file whose save failed only while the file still lacks the lines: a
// reload that took them from the waiting saves brings them there with its next whole write, and so
// does one after the failure, which takes them from the failed write that waits to be tried again.
// Once that write is given up (the close kept its bytes elsewhere), a reload reads the disk and the
// lines are not the file's.
TEST_F(WaitingSavesTest, ARunsEndNamesOnlyFilesThatStillLackItsLines) {
  struct Case {
    const char* what;
    bool reloadWhileWaiting;
    bool givenUp;
    std::string file;
    Text note;
  };
  const std::vector<Case> cases = {
      {"reloaded while the failed save waited", true, false, "r1\r\nr2\r\nr3\r\n", ""},
      {"reloaded after it failed", false, false, "r1\r\nr2\r\nr3\r\n", ""},
      {"reloaded after it was given up", false, true, "r1\r\nr3\r\n",
       Gbk(" 结果没有全部保存：写入 data\\jg-2.txt 失败！")},
  };
  StartUp(app_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Data("jg-2.txt"), "");
    SelectCategory(app_, 2);
    view_.AppendResultText("r1\r\n");
    app_.saver.Wait();
    RunSaves run(app_.state.resultSaves, app_.saver);
    {
      RecordingFileLayer layer;
      UseFileLayer use(layer);
      layer.Fail("write", 2);  // the append's, then the whole write's it falls back to
      Hold();
      view_.AppendResultText("r2\r\n");
      if (c.reloadWhileWaiting) SelectCategory(app_, 2);
      Release();
      if (c.givenUp) app_.saver.TakeFailed();
      if (!c.reloadWhileWaiting) SelectCategory(app_, 2);
      app_.saver.Wait();  // the reload's room is read through the layer too
    }
    EXPECT_EQ(view_.Status(), Gbk("  当前状态： 括展关键词 保存失败！无法写入 data\\jg-2.txt"));
    view_.AppendResultText("r3\r\n");
    EXPECT_EQ(run.End(), c.note);
    EXPECT_EQ(ReadBytes(Data("jg-2.txt")), c.file);
    EXPECT_EQ(view_.ResultText(), c.file);
  }
}

// A depth or pause choice returns before its write is made, and the next choice keeps it; the
// saver makes the writes in the order they were asked for, among the boxes' saves. A write that
// fails follows the choice's own status with its failure.
TEST_F(WaitingSavesTest, ChoicesAreWrittenByTheSaverInOrder) {
  StartUp(app_);
  app_.saver.Wait();  // the load's creation of the missing box files
  const Text before = ReadBytes(Data("vexlo.txt"));
  RecordingFileLayer layer;
  UseFileLayer use(layer);
  Hold();
  view_.UserEditsSeed("seed");
  ChangeDepth(app_, 5);
  ChangeDelay(app_, 4000);
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), before);  // nothing written yet
  EXPECT_EQ(view_.DepthField(), "5");
  EXPECT_EQ(view_.DelayField(), "4000");
  const Text delaySet = Gbk("  当前状态： 和览川官方系统链接的延时处理时间 更新为 \"4000\" ！");
  EXPECT_EQ(view_.Status(), delaySet);
  Release();
  LineList lines = SplitLines(before);
  lines[0] = "5";
  lines[1] = "4000";
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), JoinLines(lines));
  std::vector<std::string> order = {"write TMP", "sync TMP", "rename TMP zz-1.txt",  "sync data",
                                    "write TMP", "sync TMP", "rename TMP vexlo.txt", "sync data"};
  if (!SyncsFolders()) std::erase(order, "sync data");
  EXPECT_EQ(layer.Lines(), order);
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 更新并保存了 种子关键词！"));

  layer.Fail("rename");
  ChangeDepth(app_, 7);
  app_.saver.Wait();
  const Text depthSet = Gbk("  当前状态： 种子关键词括展深度 更新为 \"7\" ！");
  const std::vector<Text> statuses = view_.Statuses();
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[statuses.size() - 2], depthSet);
  EXPECT_EQ(statuses.back(), depthSet + Gbk(" 但配置没有保存：写入 data\\vexlo.txt 失败！"));
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), JoinLines(lines));
  EXPECT_EQ(view_.DepthField(), "7");
}

// The settings window's edits are written by the saver too; its closing check, made once they
// are, tells whether the last one reached the file.
TEST_F(WaitingSavesTest, TheSettingsWindowsEditsAreWrittenByTheSaver) {
  StartUp(app_);
  SettingsEditor editor(app_.saver, app_.state.settingsPath);
  BoxModel box;
  box.SetReaction([&](const BoxChange& change) { editor.Save(change.content); });
  const Text text = editor.Open();
  Hold();
  box.Set(text);
  box.Edit(text.size(), 0, "x");
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), text);
  Release();
  const Text expected = text + "x";
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), expected);
  EXPECT_EQ(editor.ClosingMessage().title, Gbk("配制文件的 行数不对！"));

  RecordingFileLayer layer;
  UseFileLayer use(layer);
  layer.Fail("rename");
  box.Edit(0, 0, "y");
  app_.saver.Wait();
  EXPECT_EQ(editor.ClosingMessage().title, Gbk("配制文件保存失败！"));
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), expected);
}

}  // namespace
}  // namespace kw
