// Another program's version of a list is never overwritten unseen: a list changed on the disk
// since the tool read or wrote it is copied beside it (jg-1.txt.其他程序改过-<when it was
// saved>.txt) before the box is saved over it, and the status line names both files. The file layer
// plays a program that holds the list; the other program's writes go straight to the disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/categories.h"
#include "core/settings.h"
#include "core/startup.h"
#include "files/closing_saves.h"
#include "files/file_layer.h"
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

constexpr std::time_t kTheirs = 1797240600;                             // 2026-12-14 09:30:00 UTC
const std::string kKept = "jg-1.txt.其他程序改过-20261214-093000.txt";  // UTF-8

std::filesystem::path Named(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string ReadNamed(const std::string& utf8) {
  std::ifstream in(Named(utf8), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Eventually(const std::function<bool()>& cond) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class OtherVersionsTest : public ::testing::Test {
 protected:
  OtherVersionsTest() : cwd_(dir_.path()), use_(layer_) { SetEnvironment("TZ", "UTC0"); }

  std::string Data() const { return dir_ / "data"; }
  std::string Data(const std::string& name) const { return dir_ / ("data/" + name); }
  // Another program saves bytes over the file in place (as many do), at kTheirs.
  void TheyWrite(const std::string& name, const std::string& bytes) {
    {
      std::ofstream out(Named(Data(name)), std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    std::filesystem::last_write_time(Named(Data(name)),
                                     std::filesystem::file_time_type::clock::from_sys(
                                         std::chrono::system_clock::from_time_t(kTheirs)));
  }
  std::vector<std::string> Files() const { return Entries(Data()); }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  RecordingFileLayer layer_;
  UseFileLayer use_;
};

// An ordinary save, an append (the crawl's), a save tried again after the holder let go, and a
// kept name already taken: the other version is kept exactly, once, beside the file; then the
// file gets the box. A file another program removed leaves nothing to keep.
TEST_F(OtherVersionsTest, AVersionSavedElsewhereIsKeptBesideBeforeTheBoxIsSaved) {
  struct Case {
    const char* what;
    std::string theirs;  // what the other program saves; empty: it removes the file
    bool held;           // the list is held while they save, and let go after the key
    bool nameTaken;      // a file of the kept name is there already
    bool append;         // the change is an append to the box, not a key typed
    std::string keptAs;  // where their version goes; empty: nowhere
  };
  const std::string taken = "jg-1.txt.其他程序改过-20261214-093000-2.txt";
  const std::vector<Case> cases = {
      {"an ordinary save", std::string("theirs\r\n\0after a NUL", 20), false, false, false, kKept},
      {"same size, in place, before an append", "xyz\r\n", false, false, true, kKept},
      {"a save tried again once let go", "theirs\r\n", true, false, false, kKept},
      {"the kept name is taken", "theirs\r\n", false, true, false, taken},
      {"removed by the other program", "", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveAll(Data());
    std::filesystem::create_directory(Data());
    WriteBytes(Data("vexlo.txt"), DefaultSettingsText());
    WriteBytes(Data("jg-1.txt"), "abc\r\n");
    if (c.nameTaken) {
      // Named as the tool names it, on Windows too (a plain narrow path would be another name).
      std::ofstream(Named(Data(kKept)), std::ios::binary) << "mine";
    }
    RecordingView view;
    App app(view, 20ms);
    BindBoxReactions(app, view);
    ASSERT_TRUE(app.saver.StartThread());
    StartUp(app);
    ASSERT_EQ(view.ResultText(), "abc\r\n");
    if (c.append) {
      // The file is the tool's own write before the other program changes it.
      view.UserEditsResult("abc\r\n");
      app.saver.Wait();
    }
    if (c.held) layer_.Hold("jg-1.txt");
    if (c.theirs.empty()) {
      std::filesystem::remove(Data("jg-1.txt"));
    } else if (!c.held) {
      TheyWrite("jg-1.txt", c.theirs);
    }
    if (c.append) {
      view.AppendResultText("more\r\n");
    } else {
      view.UserEditsResult(view.ResultText() + "typed\r\n");
    }
    app.saver.Wait();
    if (c.held) {
      // Saved by the holder, then let go: the save tried again finds their version.
      TheyWrite("jg-1.txt", c.theirs);
      layer_.Release("jg-1.txt");
    }
    ASSERT_TRUE(Eventually([&] { return ReadBytes(Data("jg-1.txt")) == view.ResultText(); }));
    app.saver.Wait();
    std::vector<std::string> expected = {"jg-1.txt", "vexlo.txt", "zz-1.txt"};
    if (!c.keptAs.empty()) {
      EXPECT_EQ(ReadNamed(Data(c.keptAs)), c.theirs);
      const Text copy = "data\\" + Gbk(c.keptAs);
      const Text note =
          Gbk("  当前状态： data\\jg-1.txt 被其他程序改过，改过的版本另存为 ") + copy + Gbk("；");
      EXPECT_TRUE(
          view.WaitUntil([&](const RecordingView& v) { return v.Status().starts_with(note); }, 20s))
          << GbkToUtf8(view.Status());
      EXPECT_EQ(app.saver.TakeOthersKept().size(), 1u);
    } else {
      EXPECT_TRUE(app.saver.TakeOthersKept().empty());
    }
    if (c.nameTaken) {
      EXPECT_EQ(ReadNamed(Data(kKept)), "mine");
    }
    std::vector<std::string> files = Files();
    std::vector<std::string> others;
    for (const std::string& f : files)
      if (f != "jg-1.txt" && f != "vexlo.txt" && f != "zz-1.txt") others.push_back(f);
    EXPECT_EQ(others.size(), (c.keptAs.empty() ? 0u : 1u) + (c.nameTaken ? 1u : 0u))
        << testing::PrintToString(files);
  }
}

// The tool's own saves, a category left and loaded again, and a settings choice (which reads the
// file it rewrites) never count as another program's version.
TEST_F(OtherVersionsTest, TheToolsOwnWritesAndReadsKeepNothing) {
  std::filesystem::create_directory(Data());
  WriteBytes(Data("vexlo.txt"), DefaultSettingsText());
  WriteBytes(Data("jg-1.txt"), "abc\r\n");
  RecordingView view;
  App app(view, 20ms);
  BindBoxReactions(app, view);
  ASSERT_TRUE(app.saver.StartThread());
  StartUp(app);
  for (int key = 0; key < 20; ++key) {
    view.UserEditsResult(view.ResultText() + "k\r\n");
    view.AppendResultText("a\r\n");
    view.UserEditsSeed(view.SeedText() + "s");
  }
  app.saver.Wait();
  SelectCategory(app, 2);
  SelectCategory(app, 1);
  view.AppendResultText("b\r\n");
  // Another program edits the settings; a depth choice then takes their lines in.
  std::string settings = DefaultSettingsText();
  settings.replace(settings.find("3000"), 4, "4000");
  TheyWrite("vexlo.txt", settings);
  ChangeDepth(app, 5);
  app.saver.Wait();
  EXPECT_EQ(ReadBytes(Data("jg-1.txt")), view.ResultText());
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), "5" + settings.substr(1));
  EXPECT_EQ(Files(), (std::vector<std::string>{"jg-1.txt", "jg-2.txt", "vexlo.txt", "zz-1.txt",
                                               "zz-2.txt"}));
  EXPECT_TRUE(app.saver.TakeOthersKept().empty());
}

// The close's last tries keep another program's version too, and the closing message names it.
TEST_F(OtherVersionsTest, TheClosingMessageNamesAVersionKeptByTheLastTries) {
  std::filesystem::create_directory(Data());
  WriteBytes(Data("vexlo.txt"), DefaultSettingsText());
  WriteBytes(Data("jg-1.txt"), "abc\r\n");
  RecordingView view;
  App app(view, 20ms);
  BindBoxReactions(app, view);
  ASSERT_TRUE(app.saver.StartThread());
  StartUp(app);
  layer_.Hold("jg-1.txt");
  view.UserEditsResult("typed\r\n");
  app.saver.Wait();
  ClosingSaves closing(app.saver, 5s);
  TheyWrite("jg-1.txt", "theirs\r\n");
  layer_.Release("jg-1.txt");
  ASSERT_TRUE(Eventually([&] { return closing.Done(); }));
  const std::optional<PlainMessage> message = closing.KeepTheRest(kTheirs);
  ASSERT_TRUE(message);
  EXPECT_EQ(
      GbkToUtf8(message->text),
      GbkToUtf8(Gbk("data\\jg-1.txt 被其他程序改过，改过的版本另存为：\r\ndata\\") + Gbk(kKept)));
  EXPECT_EQ(ReadBytes(Data("jg-1.txt")), "typed\r\n");
  EXPECT_EQ(ReadNamed(Data(kKept)), "theirs\r\n");
}

// The settings window's edits keep the version another program saved while the window was open,
// and its closing message names the copy first.
TEST_F(OtherVersionsTest, TheSettingsWindowKeepsAVersionSavedMeanwhile) {
  std::filesystem::create_directory(Data());
  WriteBytes(Data("vexlo.txt"), DefaultSettingsText());
  RecordingView view;
  App app(view, 20ms);
  SettingsEditor editor(app.saver, "data\\vexlo.txt");
  const Text opened = editor.Open();
  TheyWrite("vexlo.txt", "theirs\r\n");
  editor.Save(std::make_shared<BoxContent>(Gbk("新") + opened));
  app.saver.Wait();
  const std::string kept = "vexlo.txt.其他程序改过-20261214-093000.txt";
  EXPECT_EQ(ReadNamed(Data(kept)), "theirs\r\n");
  EXPECT_EQ(ReadBytes(Data("vexlo.txt")), Gbk("新") + opened);
  const Text message = editor.ClosingMessage().text;
  EXPECT_EQ(
      GbkToUtf8(message.substr(0, message.find("\r\n\r\n"))),
      GbkToUtf8(Gbk("data\\vexlo.txt 被其他程序改过，改过的版本另存为：\r\ndata\\") + Gbk(kept)));
}

}  // namespace
}  // namespace kw
