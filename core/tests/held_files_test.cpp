// Files another program holds: a list that can be read but not written now loads whole, its saves
// fail and are told, the saver tries them again until the other program lets go, and a close while
// a save still fails keeps the box's bytes beside the file and names both. Driven through the file
// layer, which acts as another program holding the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "core/categories.h"
#include "core/settings.h"
#include "core/startup.h"
#include "files/closing_saves.h"
#include "files/file_layer.h"
#include "files/file_system.h"
#include "testing/data_folder.h"
#include "testing/file_modes.h"
#include "testing/recording_file_layer.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "testing/text_support.h"
#include "text/gbk.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

const Text kHeldNote =
    Gbk("  当前状态： data\\zz-1.txt 和 data\\jg-1.txt 被其他程序占用，暂时无法保存");
// A save that fails while the file is held says so: it is tried again.
const Text kSeedFailed =
    Gbk("  当前状态： 种子关键词 保存失败！data\\zz-1.txt 被其他程序占用，暂时无法保存");
const Text kResultFailed =
    Gbk("  当前状态： 括展关键词 保存失败！data\\jg-1.txt 被其他程序占用，暂时无法保存");

// A file by a path whose name is UTF-8, as the kept-aside files' names are on both systems.
std::filesystem::path Named(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string ReadNamed(const std::string& utf8) {
  std::ifstream in(Named(utf8), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How many times text was set on the status line since the first `from` statuses.
long SetSince(const RecordingView& view, size_t from, const Text& text) {
  const std::vector<Text> all = view.Statuses();
  return std::count(all.begin() + static_cast<long>(std::min(from, all.size())), all.end(), text);
}

// Polls cond until it holds; false after a generous bound.
bool Eventually(const std::function<bool()>& cond) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The tool started in a temporary folder, its saves made by the saver's own thread, which tries a
// failed write again after 20 ms; the file layer plays the other program.
class HeldFilesTest : public ::testing::Test {
 protected:
  HeldFilesTest() : cwd_(dir_.path()), use_(layer_), app_(view_, 20ms) {
    std::filesystem::create_directory(Data());
    WriteBytes(Data("vexlo.txt"), DefaultSettingsText());
    BindBoxReactions(app_, view_);
    EXPECT_TRUE(app_.saver.StartThread());
  }

  std::string Data() const { return dir_ / "data"; }
  std::string Data(const std::string& name) const { return dir_ / ("data/" + name); }
  int Renames(const std::string& name) const { return layer_.Count("rename TMP " + name); }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  RecordingFileLayer layer_;
  UseFileLayer use_;
  RecordingView view_;
  App app_;  // last: its saver stops before anything it uses goes
};

// Held as a spreadsheet program holds a list (sharing reading only), or held so that only the
// rename of a whole write is refused: the boxes show the files whole, nothing is written over them
// while held, every failure is told once, and the files get the boxes' bytes soon after the other
// program lets go, with no key typed.
TEST_F(HeldFilesTest, AHeldListLoadsWholeAndGetsTheBoxOnceLetGo) {
  struct Case {
    const char* what;
    bool sharing;     // opening for writing fails too, not only the rename
    Text loadStatus;  // what the start-up leaves on the status line
  };
  const std::vector<Case> cases = {
      {"held sharing reading only", true, kHeldNote},
      {"held without sharing its deletion", false,
       Gbk("  当前状态： 欢迎使用墨栎 览川热门关键词括展工具，系统已经启动完毕！")},
  };
  const Text seeds = Gbk("男鞋\r\n女鞋");
  const Text results = Gbk("男鞋 价格\r\n男鞋 图片\r\n女鞋 价格\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Data("zz-1.txt"), seeds);
    WriteBytes(Data("jg-1.txt"), results);
    for (const char* name : {"zz-1.txt", "jg-1.txt"}) {
      if (c.sharing) {
        layer_.Hold(name);
      } else {
        layer_.HoldRename(name);
      }
    }
    layer_.Clear();
    StartUp(app_);
    EXPECT_EQ(view_.SeedText(), seeds);
    EXPECT_EQ(view_.ResultText(), results);
    EXPECT_EQ(view_.Status(), c.loadStatus);
    app_.saver.Wait();
    EXPECT_EQ(layer_.Lines(), std::vector<std::string>{});  // the load writes nothing

    RunSaves run(app_.state.resultSaves, app_.saver);
    view_.UserEditsSeed(seeds + "\r\n");
    app_.saver.Wait();
    EXPECT_EQ(view_.Status(), kSeedFailed);
    view_.UserEditsResult(results + Gbk("童鞋"));
    view_.AppendResultText(Gbk(" 价格\r\n"));
    app_.saver.Wait();
    EXPECT_EQ(view_.Status(), kResultFailed);

    // Tried again and again while held, never reaching the files, never told again.
    const size_t statuses = view_.Statuses().size();
    ASSERT_TRUE(Eventually([&] { return Renames("jg-1.txt") >= 4 && Renames("zz-1.txt") >= 3; }));
    EXPECT_EQ(ReadBytes(Data("zz-1.txt")), seeds);
    EXPECT_EQ(ReadBytes(Data("jg-1.txt")), results);
    EXPECT_EQ(view_.Statuses().size(), statuses);
    // The retries go on meanwhile, each with its temporary file for a moment: between two of them
    // no failed attempt has left one behind.
    EXPECT_TRUE(Eventually([&] {
      return Entries(Data()) == std::vector<std::string>{"jg-1.txt", "vexlo.txt", "zz-1.txt"};
    })) << testing::PrintToString(Entries(Data()));

    layer_.Release("zz-1.txt");
    layer_.Release("jg-1.txt");
    ASSERT_TRUE(Eventually([&] {
      return ReadBytes(Data("jg-1.txt")) == view_.ResultText() &&
             ReadBytes(Data("zz-1.txt")) == view_.SeedText();
    }));
    EXPECT_EQ(view_.ResultText(), results + Gbk("童鞋 价格\r\n"));
    const Text landed = Gbk(" 现在可以写入了，修改已经保存！");
    ASSERT_TRUE(view_.WaitUntil(
        [&](const RecordingView& v) {
          return SetSince(v, statuses, Gbk("  当前状态： data\\jg-1.txt") + landed) == 1 &&
                 SetSince(v, statuses, Gbk("  当前状态： data\\zz-1.txt") + landed) == 1;
        },
        20s));
    // The lines the failed saves missed reached the file: the run has nothing to report.
    EXPECT_EQ(run.End(), "");
    EXPECT_TRUE(app_.saver.Failed().empty());
  }
}

// A category left while its saves still fail and loaded again shows what those saves will write,
// not the older file: the retry that lands later never writes what the box no longer shows.
TEST_F(HeldFilesTest, ALoadWhileASaveWaitsShowsWhatItWillWrite) {
  WriteBytes(Data("jg-1.txt"), "old\r\n");
  layer_.Hold("jg-1.txt");
  StartUp(app_);
  view_.AppendResultText("new\r\n");
  app_.saver.Wait();
  SelectCategory(app_, 2);
  SelectCategory(app_, 1);
  EXPECT_EQ(view_.ResultText(), "old\r\nnew\r\n");
  view_.AppendResultText("more\r\n");
  layer_.Release("jg-1.txt");
  ASSERT_TRUE(Eventually([&] { return ReadBytes(Data("jg-1.txt")) == "old\r\nnew\r\nmore\r\n"; }));
}

// The settings file held: it loads whole (every caption), a depth choice and the settings window's
// edits fail and are told, and nothing wipes the captions; once let go the file gets the last edit.
TEST_F(HeldFilesTest, AHeldSettingsFileKeepsEveryCaption) {
  const Text settings = DefaultSettingsText();
  layer_.Hold("vexlo.txt");
  StartUp(app_);
  EXPECT_EQ(view_.Caption(1), SplitLines(settings)[3]);
  EXPECT_EQ(view_.Caption(20), SplitLines(settings)[22]);
  const Text heldNote = Gbk("  当前状态： data\\vexlo.txt 被其他程序占用，暂时无法保存");
  EXPECT_EQ(view_.Status(), heldNote);

  ChangeDepth(app_, 5);
  app_.saver.Wait();
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 种子关键词括展深度 更新为 \"5\" ！ 但配置没有保存："
                                "data\\vexlo.txt 被其他程序占用，暂时无法保存"));
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), settings);

  SettingsEditor editor(app_.saver, "data\\vexlo.txt");
  const Text opened = editor.Open();
  EXPECT_EQ(opened, "5" + settings.substr(1));
  EXPECT_EQ(editor.OpeningStatus(), heldNote);
  editor.SaveOpened(std::make_shared<BoxContent>(opened));
  const Text edited = Gbk("新名字") + opened;
  editor.Save(std::make_shared<BoxContent>(edited));
  app_.saver.Wait();
  EXPECT_NE(editor.ClosingMessage().text.find(Gbk("配制文件保存失败")), Text::npos);
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), settings);

  layer_.Release("vexlo.txt");
  ASSERT_TRUE(Eventually([&] { return ReadBytes(Data("vexlo.txt")) == edited; }));
}

// The close while a file's last save fails: a moment of retries, then the box's bytes, exactly,
// in a new file beside it (or, where its folder takes no new file, in the user's home folder,
// readable by the user alone), never over a file of that name, and a message naming both. A file
// let go within the moment simply gets the box.
TEST_F(HeldFilesTest, AFailedSaveAtTheCloseIsKeptBesideItsFile) {
  SetEnvironment("TZ", "UTC0");
  constexpr std::time_t kAt = 1797175800;                           // 2026-12-13 15:30:00 UTC
  const std::string aside = "jg-1.txt.未保存-20261213-153000.txt";  // UTF-8
  TempDir home;
  SetEnvironment("HOME", home.path().c_str());
  SetEnvironment("USERPROFILE", home.path().c_str());
  struct Case {
    const char* what;
    std::function<void()> before;  // after the failed save, before the close
    std::function<void()> during;  // once the close has begun
    std::string keptAs;            // the new file's path; empty: none
  };
  const std::vector<Case> cases = {
      {"let go within the moment", [] {}, [this] { layer_.Release("jg-1.txt"); }, ""},
      {"still held", [] {}, [] {}, Data(aside)},
      {"a file of that name is there",
       [&] { std::ofstream(Named(Data(aside)), std::ios::binary) << "mine"; }, [] {},
       Data("jg-1.txt.未保存-20261213-153000-2.txt")},
      {"the folder takes no new file", [this] { layer_.RefuseNewFiles("data"); }, [] {},
       home / aside},
  };
  // Every byte as the box held it: GBK, a lone LF and CR, a control byte, no final CR LF.
  const Text typed = Gbk("男鞋\r\n女鞋\n童鞋\r") + "\x01" + Gbk("鞋");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveAll(Data());
    std::filesystem::create_directory(Data());
    WriteBytes(Data("vexlo.txt"), DefaultSettingsText());
    std::filesystem::remove_all(home.path());
    std::filesystem::create_directory(home.path());
    WriteBytes(Data("jg-1.txt"), "old\r\n");
    layer_.Hold("jg-1.txt");
    layer_.RefuseNewFiles("data", false);
    RecordingView view;
    App app(view, 20ms);
    BindBoxReactions(app, view);
    ASSERT_TRUE(app.saver.StartThread());
    StartUp(app);
    view.UserEditsResult(typed);
    app.saver.Wait();
    ASSERT_EQ(view.Status(), kResultFailed);
    c.before();

    ClosingSaves closing(app.saver, 500ms);
    c.during();
    ASSERT_TRUE(Eventually([&] { return closing.Done(); }));
    const std::optional<PlainMessage> message = closing.KeepTheRest(kAt);
    layer_.Release("jg-1.txt");
    if (c.keptAs.empty()) {
      EXPECT_FALSE(message);
      EXPECT_EQ(ReadBytes(Data("jg-1.txt")), typed);
      EXPECT_EQ(Entries(Data()), (std::vector<std::string>{"jg-1.txt", "vexlo.txt", "zz-1.txt"}));
      continue;
    }
    EXPECT_EQ(ReadBytes(Data("jg-1.txt")), "old\r\n");
    EXPECT_EQ(ReadNamed(c.keptAs), typed);
    ASSERT_TRUE(message);
    const Text keptAs = c.keptAs.find(home.path()) == 0
                            ? sys::ShownPath(c.keptAs)
                            : "data\\" + Gbk(c.keptAs.substr(Data().size() + 1));
    EXPECT_EQ(GbkToUtf8(message->text),
              GbkToUtf8(Gbk("data\\jg-1.txt 无法写入，最后的修改另存为：\r\n") + keptAs));
    EXPECT_EQ(message->title, Gbk("修改没有保存到原文件！"));
    if (std::string(c.what) == "a file of that name is there") {
      EXPECT_EQ(ReadNamed(Data(aside)), "mine");
    }
    // Outside the data folder the box's keywords are the user's alone.
    if (c.keptAs.find(home.path()) == 0 && HasGroupAndOtherBits()) {
      EXPECT_EQ(ModeOf(c.keptAs) & 0777, 0600u);
    }
    // Given up: nothing tries the file again.
    EXPECT_TRUE(app.saver.Failed().empty());
  }
}

}  // namespace
}  // namespace kw
