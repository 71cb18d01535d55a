// Start-up, the settings file and the depth and pause choices.
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "core/categories.h"
#include "core/startup.h"
#include "core/tests/data_folder.h"
#include "core/text_file.h"
#include "testing/text_support.h"

namespace kw {
namespace {

const Text kWelcome = Gbk("  当前状态： 欢迎使用墨栎 览川热门关键词括展工具，系统已经启动完毕！");

// Lines of a settings file: depth, pause, the reserved line, then captions named after n.
LineList SettingsLines(int count, const Text& depth = "1", const Text& delay = "5000") {
  LineList lines;
  for (int i = 1; i <= count; ++i) {
    if (i == 1)
      lines.push_back(depth);
    else if (i == 2)
      lines.push_back(delay);
    else if (i == 3)
      lines.push_back(Gbk("保留"));
    else
      lines.push_back(Gbk("类别") + NumberToText(i - 3));
  }
  return lines;
}

class SettingsTest : public DataFolderTest {
 protected:
  std::string SettingsPath() const { return Data("vexlo.txt"); }
  void StartWith(const std::string& settingsBytes) {
    WriteBytes(SettingsPath(), settingsBytes);
    StartUp(app_);
  }
  // What the window and the state show of the settings.
  void ExpectShown(const Text& depth, const Text& delay, const LineList& captions) {
    EXPECT_EQ(app_.state.depthText.Get(), depth);
    EXPECT_EQ(view_.DepthField(), depth);
    EXPECT_EQ(app_.state.delayText.Get(), delay);
    EXPECT_EQ(view_.DelayField(), delay);
    for (int n = 1; n <= kCategories; ++n)
      EXPECT_EQ(view_.Caption(n), captions[n - 1]) << "category " << n;
  }
};

LineList Captions(const LineList& settings) {
  return LineList(settings.begin() + 3, settings.begin() + 23);
}

TEST_F(SettingsTest, StartUpFillsPathsStatusSettingsAndCategoryOne) {
  WriteBytes(Data("zz-1.txt"), "seed");
  WriteBytes(Data("jg-1.txt"), "a\r\n");
  int tipsAttached = 0;
  WriteBytes(SettingsPath(), JoinLines(SettingsLines(23)));
  StartUp(app_, [&] {
    ++tipsAttached;
    // The tips come after the welcome status and before the settings load.
    EXPECT_EQ(view_.Status(), kWelcome);
    EXPECT_EQ(view_.DepthField(), "");
  });
  EXPECT_EQ(tipsAttached, 1);
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(app_.state.currentDir, cwd);
  EXPECT_EQ(app_.state.settingsPath, cwd + "\\data\\vexlo.txt");
  EXPECT_EQ(app_.state.seedPath, cwd + "\\data\\zz-1.txt");
  EXPECT_EQ(app_.state.resultPath, cwd + "\\data\\jg-1.txt");
  ExpectShown("1", "5000", Captions(SettingsLines(23)));
  EXPECT_EQ(view_.SeedText(), "seed");
  EXPECT_EQ(view_.ResultText(), "a\r\n");
  // Loading category 1 leaves the welcome text standing.
  EXPECT_EQ(view_.Statuses(), std::vector<Text>{kWelcome});
}

TEST_F(SettingsTest, FileFormsThatLoadLikeTwentyThreeLines) {
  const LineList lines = SettingsLines(23);
  Text noFinalCrLf = JoinLines(lines);
  noFinalCrLf.resize(noFinalCrLf.size() - 2);
  LineList longer = lines;
  longer.push_back("24");
  longer.push_back("25");
  for (const Text& bytes : {JoinLines(lines), noFinalCrLf, JoinLines(longer)}) {
    WriteBytes(SettingsPath(), bytes);
    app_.state.settingsPath = "data\\vexlo.txt";
    LoadSettings(app_);
    ExpectShown("1", "5000", Captions(lines));
  }
}

TEST_F(SettingsTest, BlankLineMovesCaptionsDown) {
  LineList lines = SettingsLines(23);
  lines.insert(lines.begin() + 2, "");
  StartWith(JoinLines(lines));
  EXPECT_EQ(view_.Caption(1), Gbk("保留"));
  EXPECT_EQ(view_.Caption(2), Gbk("类别1"));
  EXPECT_EQ(view_.Caption(20), Gbk("类别19"));
}

TEST_F(SettingsTest, NulEndsTheSettings) {
  Text bytes = JoinLines(SettingsLines(5));
  bytes += std::string("\0", 1) + JoinLines(SettingsLines(23));
  StartWith(bytes);
  EXPECT_EQ(view_.Caption(2), Gbk("类别2"));
  EXPECT_EQ(view_.Caption(3), "");
}

// A short file loads as far as it goes; the rest keeps what it was.
TEST_F(SettingsTest, ShortFilesLoadAsFarAsTheyGo) {
  const LineList full = SettingsLines(23, "4", "6000");
  for (int count : {0, 1, 2, 3, 10, 22}) {
    SCOPED_TRACE(count);
    WriteBytes(SettingsPath(), JoinLines(full));
    StartUp(app_);
    LineList shorter = SettingsLines(count, "7", "8000");
    for (int i = 3; i < count; ++i) shorter[i] += "*";
    WriteBytes(SettingsPath(), JoinLines(shorter));
    LoadSettings(app_);
    LineList captions = Captions(full);
    for (int n = 1; n + 3 <= count; ++n) captions[n - 1] = shorter[n + 2];
    ExpectShown(count >= 1 ? "7" : "4", count >= 2 ? "8000" : "6000", captions);
  }
  // Without any settings file the fields stay empty, as the window made them.
  ::unlink(SettingsPath().c_str());
  RecordingView freshView;
  App app(freshView);
  StartUp(app);
  EXPECT_EQ(app.state.depthText.Get(), "");
  EXPECT_EQ(freshView.DepthField(), "");
  EXPECT_EQ(freshView.Caption(1), "");
  EXPECT_EQ(freshView.Status(), kWelcome);
}

TEST_F(SettingsTest, ChangeDepthRewritesLineOneAndKeepsTheRest) {
  LineList lines = SettingsLines(23, "1", "5000");
  lines.push_back(Gbk("第24行"));
  lines.push_back("\r");  // a lone CR is an ordinary character
  Text bytes = JoinLines(lines);
  bytes.resize(bytes.size() - 2);  // no final CR LF: every rewrite adds it
  StartWith(bytes);
  ChangeDepth(app_, 3);
  LineList expected = lines;
  expected[0] = "3";
  EXPECT_EQ(ReadBytes(SettingsPath()), JoinLines(expected));
  ExpectShown("3", "5000", Captions(lines));
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 种子关键词括展深度 更新为 \"3\" ！"));

  ChangeDelay(app_, 2000);
  expected[1] = "2000";
  EXPECT_EQ(ReadBytes(SettingsPath()), JoinLines(expected));
  ExpectShown("3", "2000", Captions(lines));
  EXPECT_EQ(view_.Status(),
            Gbk("  当前状态： 和览川官方系统链接的延时处理时间 更新为 \"2000\" ！"));
}

// Edits made to the file by the settings window reach the window at the next choice.
TEST_F(SettingsTest, ChangeReloadsTheWholeFile) {
  StartWith(JoinLines(SettingsLines(23)));
  LineList edited = SettingsLines(23);
  edited[3] = Gbk("新名字");
  WriteBytes(SettingsPath(), JoinLines(edited));
  ChangeDelay(app_, 9000);
  EXPECT_EQ(view_.Caption(1), Gbk("新名字"));
}

// Where the file can't keep the choice, the choice still holds for this run, and the file is
// neither created nor changed.
TEST_F(SettingsTest, ChoiceHoldsWhenTheFileCannotKeepIt) {
  StartUp(app_);  // no settings file
  ChangeDepth(app_, 5);
  EXPECT_FALSE(FileExists(SettingsPath()));
  EXPECT_EQ(app_.state.depthText.Get(), "5");
  EXPECT_EQ(view_.DepthField(), "5");
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 种子关键词括展深度 更新为 \"5\" ！"));

  WriteBytes(SettingsPath(), "2\r\n");  // line 2 missing
  ChangeDelay(app_, 4000);
  EXPECT_EQ(ReadBytes(SettingsPath()), "2\r\n");
  EXPECT_EQ(app_.state.depthText.Get(), "2");
  EXPECT_EQ(app_.state.delayText.Get(), "4000");
  EXPECT_EQ(view_.DelayField(), "4000");

  WriteBytes(SettingsPath(), JoinLines(SettingsLines(23)));
  ASSERT_EQ(::chmod(SettingsPath().c_str(), 0444), 0);
  ChangeDepth(app_, 9);
  EXPECT_EQ(ReadBytes(SettingsPath()), JoinLines(SettingsLines(23)));
  EXPECT_EQ(app_.state.depthText.Get(), "9");
}

TEST_F(SettingsTest, NegativeAndLargeValuesAreWrittenAsDecimals) {
  StartWith(JoinLines(SettingsLines(23)));
  ChangeDepth(app_, -12);
  EXPECT_EQ(SplitLines(ReadBytes(SettingsPath()))[0], "-12");
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 种子关键词括展深度 更新为 \"-12\" ！"));
}

// Crawl workers read depthText and delayText while the window's thread replaces them.
TEST_F(SettingsTest, WorkersSeeWholeDepthAndDelayTexts) {
  StartWith(JoinLines(SettingsLines(23, "1", "1000")));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, reads{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      while (!done.load()) {
        const Text depth = app_.state.depthText.Get();
        const Text delay = app_.state.delayText.Get();
        if (depth != "1" && depth != "15") ++bad;
        if (delay != "1000" && delay != "9000") ++bad;
        ++reads;
      }
    });
  }
  for (int i = 0; i < 100; ++i) {
    ChangeDepth(app_, i % 2 ? 1 : 15);
    ChangeDelay(app_, i % 2 ? 1000 : 9000);
  }
  while (reads.load() < 100) std::this_thread::yield();
  done = true;
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

// A backslash in the tool's own folder is a character of that folder's name, not a separator.
TEST(StartUp, LoadsFromAFolderWhosePathHoldsABackslash) {
  TempDir dir;
  const std::string folder = dir / "a\\b";
  std::filesystem::create_directories(folder + "/data");
  WriteBytes(folder + "/data/vexlo.txt", JoinLines(SettingsLines(23, "4", "700")));
  WriteBytes(folder + "/data/zz-1.txt", "seed");
  WriteBytes(folder + "/data/jg-1.txt", "r1\r\n");
  ScopedWorkingDir cwd(folder);
  RecordingView view;
  App app(view);
  BindBoxReactions(app, view);
  StartUp(app);
  EXPECT_EQ(view.DepthField(), "4");
  EXPECT_EQ(view.DelayField(), "700");
  EXPECT_EQ(view.Caption(20), Gbk("类别20"));
  EXPECT_EQ(view.SeedText(), "seed");
  EXPECT_EQ(view.ResultText(), "r1\r\n");
  // Saves and settings changes reach the same files.
  view.UserEditsSeed("seed2");
  view.AppendResultText("r2\r\n");
  ChangeDepth(app, 6);
  EXPECT_EQ(ReadBytes(folder + "/data/zz-1.txt"), "seed2");
  EXPECT_EQ(ReadBytes(folder + "/data/jg-1.txt"), "r1\r\nr2\r\n");
  EXPECT_EQ(SplitLines(ReadBytes(folder + "/data/vexlo.txt"))[0], "6");
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(EnterExecutableFolder, MovesToTheFolderOfTheRunningProgram) {
  TempDir elsewhere;
  ScopedWorkingDir cwd(elsewhere.path());
  ASSERT_TRUE(EnterExecutableFolder());
  EXPECT_EQ(std::filesystem::current_path(),
            std::filesystem::canonical("/proc/self/exe").parent_path());
}

TEST(DefaultSettingsText, IsTwentyThreeGbkLines) {
  const Text text = DefaultSettingsText();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const LineList lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "2");
  EXPECT_EQ(lines[1], "3000");
  EXPECT_FALSE(lines[2].empty());
  std::set<Text> names;
  for (int n = 1; n <= kCategories; ++n) {
    const Text& name = lines[n + 2];
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(Gbk(GbkToUtf8(name)), name) << "line " << n + 3 << " is GBK text";
    EXPECT_EQ(name.find('?'), Text::npos);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u) << "the names are distinct";
}

}  // namespace
}  // namespace kw
