// Start-up, the settings file and the depth and pause choices.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "core/categories.h"
#include "core/startup.h"
#include "files/text_file.h"
#include "testing/data_folder.h"
#include "testing/file_modes.h"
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
  EXPECT_EQ(app_.state.settingsPath, cwd + "/data/vexlo.txt");
  EXPECT_EQ(app_.state.seedPath, cwd + "/data/zz-1.txt");
  EXPECT_EQ(app_.state.resultPath, cwd + "/data/jg-1.txt");
  ExpectShown("1", "5000", Captions(SettingsLines(23)));
  EXPECT_EQ(view_.SeedText(), "seed");
  EXPECT_EQ(view_.ResultText(), "a\r\n");
  // Loading category 1 leaves the welcome text standing.
  EXPECT_EQ(view_.Statuses(), std::vector<Text>{kWelcome});
}

// A settings file that is there but can't be read is named on the start-up status, with the
// category files that can't be read either, and stays as it is; nothing is loaded from it.
TEST_F(SettingsTest, StartUpNamesAnUnreadableSettingsFileAndKeepsIt) {
  if (!CanMakeUnreadable()) GTEST_SKIP() << "no file is unreadable for its owner here";
  WriteBytes(SettingsPath(), JoinLines(SettingsLines(23)));
  ASSERT_EQ(SetMode(SettingsPath(), 0200), 0);
  const FileId before = IdOf(SettingsPath());
  StartUp(app_);
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 读取 data\\vexlo.txt 失败！文件保持原样，没有改动"));
  EXPECT_EQ(view_.DepthField(), "");
  EXPECT_EQ(view_.Caption(1), "");
  EXPECT_EQ(IdOf(SettingsPath()), before);
  EXPECT_EQ(ModeOf(SettingsPath()), 0200u);
  EXPECT_TRUE(FileExists(Data("zz-1.txt")));  // category 1 loads as ever

  WriteBytes(Data("jg-1.txt"), "r\r\n");
  ASSERT_EQ(SetMode(Data("jg-1.txt"), 0), 0);
  StartUp(app_);
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 读取 data\\vexlo.txt 和 data\\jg-1.txt "
                                "失败！文件保持原样，没有改动"));
  EXPECT_EQ(IdOf(SettingsPath()), before);
  SetMode(SettingsPath(), 0600);
  EXPECT_EQ(ReadBytes(SettingsPath()), JoinLines(SettingsLines(23)));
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
  std::remove(SettingsPath().c_str());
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

// Where the file can't keep the choice, the choice still holds for this run, the file is neither
// created nor changed, and the status says the settings were not saved, naming the file.
TEST_F(SettingsTest, ChoiceHoldsButIsReportedUnsavedWhenTheFileCannotKeepIt) {
  const Text full = JoinLines(SettingsLines(23));
  const Text depthSet = Gbk("  当前状态： 种子关键词括展深度 更新为 \"5\" ！");
  const Text delaySet = Gbk("  当前状态： 和览川官方系统链接的延时处理时间 更新为 \"4000\" ！");
  const Text unsaved = Gbk(" 但配置没有保存：");
  const Text writeFailed = unsaved + Gbk("写入 data\\vexlo.txt 失败！");
  const Text readFailed = unsaved + Gbk("读取 data\\vexlo.txt 失败！文件保持原样，没有改动");
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> prepare;
    bool depth;  // the choice: depth 5, else delay 4000
    Text status;
  };
  const std::vector<Case> cases = {
      {"missing file", [](const std::string&) {}, true, depthSet + writeFailed},
      {"missing folder", [this](const std::string&) { RemoveAll(Data()); }, false,
       delaySet + writeFailed},
      {"read-only file",
       [&](const std::string& path) {
         WriteBytes(path, full);
         SetMode(path, 0444);
       },
       true, depthSet + writeFailed},
      {"file its owner can't read",
       [&](const std::string& path) {
         WriteBytes(path, full);
         SetMode(path, 0200);
       },
       true, depthSet + readFailed},
      {"file without any permission",
       [&](const std::string& path) {
         WriteBytes(path, full);
         SetMode(path, 0);
       },
       false, delaySet + readFailed},
      {"folder in its place",
       [](const std::string& path) { std::filesystem::create_directory(path); }, true,
       depthSet + readFailed},
      {"file without the line", [](const std::string& path) { WriteBytes(path, "2\r\n"); }, false,
       delaySet + unsaved + Gbk("data\\vexlo.txt 只有 1 行，写入失败！")},
      {"empty file", [](const std::string& path) { WriteBytes(path, ""); }, true,
       depthSet + unsaved + Gbk("data\\vexlo.txt 只有 0 行，写入失败！")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view name = c.name;
    if ((name == "file its owner can't read" || name == "file without any permission") &&
        !CanMakeUnreadable())
      continue;
    RemoveAll(Data());
    MakeFolder(Data());
    app_.saver.TakeFailed();  // an earlier case's failed save is not tried again here
    c.prepare(SettingsPath());
    sys::FileStatus before;
    const bool existed = sys::LinkStatusAt(SettingsPath(), before);
    const unsigned modeBefore = ModeOf(SettingsPath());
    const FileId idBefore = IdOf(SettingsPath());
    SetMode(SettingsPath(), modeBefore | 0400);
    const std::string bytesBefore = existed ? ReadBytes(SettingsPath()) : "";
    SetMode(SettingsPath(), modeBefore);
    StartUp(app_);
    if (c.depth)
      ChangeDepth(app_, 5);
    else
      ChangeDelay(app_, 4000);
    EXPECT_EQ(view_.Status(), c.status);
    EXPECT_EQ(c.depth ? app_.state.depthText.Get() : app_.state.delayText.Get(),
              c.depth ? "5" : "4000");
    EXPECT_EQ(c.depth ? view_.DepthField() : view_.DelayField(), c.depth ? "5" : "4000");
    // The file is as it was.
    sys::FileStatus after;
    ASSERT_EQ(sys::LinkStatusAt(SettingsPath(), after), existed);
    if (!existed) continue;
    EXPECT_EQ(IdOf(SettingsPath()), idBefore);
    EXPECT_EQ(ModeOf(SettingsPath()), modeBefore);
    SetMode(SettingsPath(), modeBefore | 0400);
    EXPECT_EQ(ReadBytes(SettingsPath()), bytesBefore);
  }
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

// The settings window's editor: what it shows, what its saves write and what it says at closing.
class SettingsEditorTest : public SettingsTest {
 protected:
  const Text kSaved = Gbk("配制文件已经保存！\r\n\r\n重启软件即可生效！");
  const Text kSaveFailed =
      Gbk("配制文件保存失败！\r\n\r\n无法写入 data\\vexlo.txt，最后的修改还没有保存！\r\n\r\n"
          "文件可以写入时会自动保存；关闭软件时仍然无法写入的话，修改将另存在它旁边。");
  const Text kReadFailed =
      Gbk("配制文件读取失败！\r\n\r\n无法读取 data\\vexlo.txt，文件保持原样，没有改动！");
  static Text WrongCount(int count) {
    return Gbk("配制文件的 正确行数是 23 行！\r\n\r\n现在是 \"") + NumberToText(count) +
           Gbk("\"行！【看一下是否有空行】\r\n\r\n如果你现在重启软件的话，将会产生不可预知的错误，"
               "建议您立即重设！");
  }
  // The editor's bytes as a box holds them.
  static std::shared_ptr<BoxContent> Content(const Text& text) {
    return std::make_shared<BoxContent>(text);
  }
  // Saves text through editor and tells whether the write was made: the closing check then does
  // not say the last save failed.
  bool Save(SettingsEditor& editor, const Text& text) {
    editor.Save(Content(text));
    app_.saver.Wait();
    return editor.ClosingMessage().text != kSaveFailed;
  }
  SettingsEditor editor_{app_.saver, "data\\vexlo.txt"};
};

TEST_F(SettingsEditorTest, OpeningKeepsTheFileAndEditsRewriteIt) {
  const Text text = JoinLines(SettingsLines(23));
  WriteBytes(SettingsPath(), text + std::string("\0tail", 5));
  const FileId before = IdOf(SettingsPath());
  EXPECT_EQ(editor_.Open(), text);
  EXPECT_FALSE(editor_.missing());
  EXPECT_FALSE(editor_.unreadable());
  editor_.SaveOpened(Content(text));
  EXPECT_EQ(IdOf(SettingsPath()), before);
  const MessageText untouched = editor_.ClosingMessage();
  EXPECT_EQ(untouched.text, kSaved);
  EXPECT_EQ(untouched.title, Gbk("配制文件保存成功！"));
  EXPECT_EQ(untouched.buttons, Buttons::Ok);

  EXPECT_TRUE(Save(editor_, text + "\r\n"));
  EXPECT_EQ(ReadBytes(SettingsPath()), text + "\r\n");
  const MessageText wrong = editor_.ClosingMessage();
  EXPECT_EQ(wrong.text, WrongCount(24));
  EXPECT_EQ(wrong.title, Gbk("配制文件的 行数不对！"));
  EXPECT_EQ(wrong.buttons, Buttons::YesNoCancel);
  // The count is the file's as it now stands, not the last save's.
  WriteBytes(SettingsPath(), text);
  EXPECT_EQ(editor_.ClosingMessage().text, kSaved);
}

TEST_F(SettingsEditorTest, AMissingFileIsCreatedEmptyByTheOpening) {
  EXPECT_EQ(editor_.Open(), "");
  EXPECT_TRUE(editor_.missing());
  editor_.SaveOpened(Content(""));
  EXPECT_TRUE(FileExists(SettingsPath()));
  EXPECT_EQ(ReadBytes(SettingsPath()), "");
  EXPECT_EQ(editor_.ClosingMessage().text, WrongCount(0));
  // Without the data folder nothing is created, and an edit is reported unsaved.
  RemoveAll(Data());
  SettingsEditor elsewhere(app_.saver, "data\\vexlo.txt");
  elsewhere.Open();
  elsewhere.SaveOpened(Content(""));
  EXPECT_FALSE(FileExists(Data()));
  EXPECT_FALSE(Save(elsewhere, "x"));
  EXPECT_EQ(elsewhere.ClosingMessage().text, kSaveFailed);
}

// A file that is there but can't be read opens empty and is never written: not by the opening,
// not by an edit. Closing says so rather than counting the empty text.
TEST_F(SettingsEditorTest, AFileThatCantBeReadIsNeverWritten) {
  if (!CanMakeUnreadable()) GTEST_SKIP() << "no file is unreadable for its owner here";
  const Text text = JoinLines(SettingsLines(23));
  for (unsigned mode : {0200u, 0u}) {
    SCOPED_TRACE(mode);
    WriteBytes(SettingsPath(), text);
    ASSERT_EQ(SetMode(SettingsPath(), mode), 0);
    const FileId before = IdOf(SettingsPath());
    SettingsEditor editor(app_.saver, "data\\vexlo.txt");
    EXPECT_EQ(editor.Open(), "");
    EXPECT_TRUE(editor.unreadable());
    editor.SaveOpened(Content(""));
    const MessageText closing = editor.ClosingMessage();
    EXPECT_EQ(closing.text, kReadFailed);
    EXPECT_EQ(closing.title, Gbk("配制文件读取失败！"));
    EXPECT_EQ(closing.buttons, Buttons::Ok);
    EXPECT_FALSE(Save(editor, "X"));
    EXPECT_EQ(editor.ClosingMessage().text, kSaveFailed);
    // Readable again while the window is open: still not written, as the box never showed it.
    ASSERT_EQ(SetMode(SettingsPath(), 0600), 0);
    EXPECT_FALSE(Save(editor, "XY"));
    EXPECT_EQ(IdOf(SettingsPath()), before);
    EXPECT_EQ(ReadBytes(SettingsPath()), text);
  }
  std::remove(SettingsPath().c_str());
  ASSERT_TRUE(std::filesystem::create_directory(SettingsPath()));
  EXPECT_EQ(editor_.Open(), "");
  EXPECT_TRUE(editor_.unreadable());
  editor_.SaveOpened(Content(""));
  EXPECT_FALSE(Save(editor_, "X"));
  EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
}

// A read-only file is not written; the failure is told at closing until a later save succeeds.
TEST_F(SettingsEditorTest, AFailedSaveIsToldUntilASaveSucceeds) {
  const Text text = JoinLines(SettingsLines(23));
  WriteBytes(SettingsPath(), text);
  editor_.Open();
  ASSERT_EQ(SetMode(SettingsPath(), 0444), 0);
  EXPECT_FALSE(Save(editor_, "X"));
  EXPECT_EQ(ReadBytes(SettingsPath()), text);
  const MessageText failed = editor_.ClosingMessage();
  EXPECT_EQ(failed.text, kSaveFailed);
  EXPECT_EQ(failed.title, Gbk("配制文件保存失败！"));
  ASSERT_EQ(SetMode(SettingsPath(), 0644), 0);
  EXPECT_TRUE(Save(editor_, text));
  EXPECT_EQ(editor_.ClosingMessage().text, kSaved);
}

// A backslash in the tool's own folder is a character of that folder's name, not a separator.
TEST(StartUp, LoadsFromAFolderWhosePathHoldsABackslash) {
  if (!NamesMayHoldBackslashes()) GTEST_SKIP() << "a backslash separates folders here";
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
  EXPECT_NE(std::filesystem::current_path(), std::filesystem::path(elsewhere.path()));
  EXPECT_TRUE(std::filesystem::exists("core_tests") || std::filesystem::exists("core_tests.exe"));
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
