// The categories: loading a category's files into the boxes and saving every change of a box.
#include "core/categories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "core/settings.h"
#include "core/startup.h"
#include "files/text_file.h"
#include "testing/data_folder.h"
#include "testing/file_modes.h"

namespace kw {
namespace {

const Text kSeedSaved = Gbk("  当前状态： 更新并保存了 种子关键词！");

class CategoriesTest : public StartedToolTest {
 protected:
  void ExpectResultFileIsTheBox(const std::string& file) {
    EXPECT_EQ(ReadBytes(file), view_.ResultText());
  }
};

TEST_F(CategoriesTest, LoadCreatesAMissingFileAndKeepsAnOpenedOne) {
  // The result file holds bytes the box can't show; the load must not cut them off.
  const std::string result = Gbk("男鞋") + std::string("\r\n\0hidden", 9);
  WriteBytes(Data("jg-3.txt"), result);
  const FileId before = IdOf(Data("jg-3.txt"));
  view_.SetStatus("  before");
  SelectCategory(app_, 3);
  EXPECT_EQ(app_.state.seedPath, Data("zz-3.txt"));
  EXPECT_EQ(app_.state.resultPath, Data("jg-3.txt"));
  EXPECT_EQ(view_.SeedText(), "");
  EXPECT_TRUE(FileExists(Data("zz-3.txt")));
  EXPECT_EQ(ReadBytes(Data("zz-3.txt")), "");
  EXPECT_EQ(view_.ResultText(), Gbk("男鞋") + "\r\n");
  EXPECT_EQ(ReadBytes(Data("jg-3.txt")), result);
  EXPECT_EQ(IdOf(Data("jg-3.txt")), before);
  EXPECT_EQ(view_.Status(), "  before");

  // The first change of the box writes what the box shows.
  view_.AppendResultText("x\r\n");
  EXPECT_EQ(ReadBytes(Data("jg-3.txt")), Gbk("男鞋") + "\r\nx\r\n");
}

TEST_F(CategoriesTest, SelectingTheCurrentCategoryReloadsBothBoxes) {
  SelectCategory(app_, 2);
  WriteBytes(Data("zz-2.txt"), "new seed");
  WriteBytes(Data("jg-2.txt"), "new result\r\n");
  SelectCategory(app_, 2);
  EXPECT_EQ(view_.SeedText(), "new seed");
  EXPECT_EQ(view_.ResultText(), "new result\r\n");
}

TEST_F(CategoriesTest, StartUpPathsAndCategoryOneReachTheSameFiles) {
  view_.UserEditsSeed("a");
  view_.AppendResultText("r1\r\n");
  SelectCategory(app_, 1);
  EXPECT_EQ(view_.SeedText(), "a");
  view_.AppendResultText("r2\r\n");
  EXPECT_EQ(ReadBytes(Data("jg-1.txt")), "r1\r\nr2\r\n");
}

TEST_F(CategoriesTest, EverySeedEditRewritesTheSeedFile) {
  const std::string original = "a\r\n\r\nb\r\n";
  WriteBytes(Data("zz-4.txt"), original);
  SelectCategory(app_, 4);
  const size_t statuses = view_.Statuses().size();
  view_.UserEditsSeed(original + "c");
  EXPECT_EQ(ReadBytes(Data("zz-4.txt")), original + "c");
  EXPECT_EQ(view_.Status(), kSeedSaved);
  view_.UserEditsSeed(original);
  EXPECT_EQ(ReadBytes(Data("zz-4.txt")), original);
  EXPECT_EQ(view_.Statuses().size(), statuses + 2);
}

TEST_F(CategoriesTest, NulInASeedFileSurvivesTheLoadButNotAnEdit) {
  WriteBytes(Data("zz-5.txt"), std::string("ab\0cd", 5));
  SelectCategory(app_, 5);
  EXPECT_EQ(view_.SeedText(), "ab");
  EXPECT_EQ(ReadBytes(Data("zz-5.txt")), std::string("ab\0cd", 5));
  view_.UserEditsSeed("abc");
  EXPECT_EQ(ReadBytes(Data("zz-5.txt")), "abc");
}

// A save that can't write says so on the status line, naming the file as the data folder shows
// it; it never shows the success text, and the file stays as it was.
TEST_F(CategoriesTest, AFailedSaveSaysWhichFileWasNotSaved) {
  struct Fault {
    const char* what;
    int category;
    std::function<void()> make;
    Text seedShown, resultShown;  // what the load shows
  };
  const std::vector<Fault> faults = {
      {"read-only files", 6,
       [this] {
         WriteBytes(Data("zz-6.txt"), "seed");
         WriteBytes(Data("jg-6.txt"), "result\r\n");
         ASSERT_EQ(SetMode(Data("zz-6.txt"), 0444), 0);
         ASSERT_EQ(SetMode(Data("jg-6.txt"), 0444), 0);
       },
       "seed", "result\r\n"},
      {"no data folder", 7, [this] { RemoveAll(Data()); }, "", ""},
  };
  std::optional<RunSaves> lastRun;  // begun before the last fault's failed result saves
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    const Text n = NumberToText(fault.category);
    const Text seedFailed =
        Gbk("  当前状态： 种子关键词 保存失败！无法写入 data\\zz-") + n + ".txt";
    const Text resultFailed =
        Gbk("  当前状态： 括展关键词 保存失败！无法写入 data\\jg-") + n + ".txt";
    fault.make();
    SelectCategory(app_, fault.category);
    EXPECT_EQ(view_.SeedText(), fault.seedShown);
    EXPECT_EQ(view_.ResultText(), fault.resultShown);

    view_.UserEditsSeed("typed");
    EXPECT_EQ(view_.Status(), seedFailed);
    EXPECT_NE(seedFailed.find(Gbk("失败")), Text::npos);
    RunSaves run(app_.state.resultSaves, app_.saver);
    lastRun.emplace(app_.state.resultSaves, app_.saver);
    view_.AppendResultText("found\r\n");
    EXPECT_EQ(view_.Status(), resultFailed);
    view_.UserEditsResult("");
    EXPECT_EQ(run.End(), UnsavedResultsNote({"data\\jg-" + n + ".txt"}));
  }
  const std::vector<Text> statuses = view_.Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), kSeedSaved), 0);
  EXPECT_FALSE(FileExists(Data()));

  // Once the file can be written again, the next save mends it: nothing is left unsaved.
  std::filesystem::create_directory(Data());
  view_.AppendResultText("again\r\n");
  EXPECT_EQ(ReadBytes(Data("jg-7.txt")), "again\r\n");
  EXPECT_EQ(lastRun->End(), "");
}

// A file whose permissions deny writing loads whole and says so; its saves fail, and it stays as
// it is, also its permissions.
TEST_F(CategoriesTest, ReadOnlyFilesLoadWholeAndStayAsTheyAre) {
  WriteBytes(Data("zz-6.txt"), "seed");
  WriteBytes(Data("jg-6.txt"), "result\r\n");
  ASSERT_EQ(SetMode(Data("zz-6.txt"), 0444), 0);
  ASSERT_EQ(SetMode(Data("jg-6.txt"), 0444), 0);
  SelectCategory(app_, 6);
  EXPECT_EQ(view_.SeedText(), "seed");
  EXPECT_EQ(view_.ResultText(), "result\r\n");
  EXPECT_EQ(view_.Status(),
            Gbk("  当前状态： data\\zz-6.txt 和 data\\jg-6.txt 不允许写入，暂时无法保存"));
  view_.UserEditsSeed("typed");
  view_.AppendResultText("found\r\n");
  view_.SetResultText("");
  EXPECT_EQ(ReadBytes(Data("zz-6.txt")), "seed");
  EXPECT_EQ(ReadBytes(Data("jg-6.txt")), "result\r\n");
  EXPECT_EQ(ModeOf(Data("zz-6.txt")), 0444u);
}

TEST_F(CategoriesTest, WithoutADataFolderNothingIsCreated) {
  RemoveAll(Data());
  SelectCategory(app_, 7);
  EXPECT_EQ(view_.SeedText(), "");
  view_.UserEditsSeed("typed");
  view_.AppendResultText("found\r\n");
  view_.AppendResultText("more\r\n");
  EXPECT_FALSE(FileExists(Data()));
  EXPECT_EQ(view_.ResultText(), "found\r\nmore\r\n");
}

// However the result box changes, its file holds exactly the box's text afterwards; appends
// extend the file where it stands instead of replacing it.
TEST_F(CategoriesTest, ResultFileFollowsEveryChangeOfTheBox) {
  const std::string file = Data("jg-1.txt");
  view_.SetResultText("");  // a crawl starts by emptying the box
  ExpectResultFileIsTheBox(file);
  const uint64_t started = IdOf(file).file;
  for (int i = 0; i < 50; ++i) {
    view_.AppendResultText(Gbk("关键词") + NumberToText(i) + "\r\n");
    ExpectResultFileIsTheBox(file);
  }
  EXPECT_EQ(IdOf(file).file, started);
  view_.AppendResultText("");
  ExpectResultFileIsTheBox(file);

  // A tool empties and refills the box line by line; the user edits it.
  view_.SetResultText("");
  const uint64_t refilled = IdOf(file).file;
  EXPECT_NE(refilled, started);
  view_.AppendResultText("a\r\n");
  view_.AppendResultText("b\r\n");
  EXPECT_EQ(IdOf(file).file, refilled);
  ExpectResultFileIsTheBox(file);
  view_.UserEditsResult("a\r\n");
  ExpectResultFileIsTheBox(file);
  view_.AppendResultText("c\r\n");
  ExpectResultFileIsTheBox(file);
  EXPECT_EQ(ReadBytes(file), "a\r\nc\r\n");
}

// A result file loaded with bytes the box can't show differs from the box: the first append
// rewrites the file whole.
TEST_F(CategoriesTest, AppendAfterLoadingACutFileRewritesWhole) {
  WriteBytes(Data("jg-8.txt"),
             "a\r\n\x1A"
             "b\r\n");
  SelectCategory(app_, 8);
  view_.AppendResultText("c\r\n");
  EXPECT_EQ(ReadBytes(Data("jg-8.txt")), "a\r\nc\r\n");
}

TEST_F(CategoriesTest, ResultFileChangedBehindOurBackIsRewrittenWhole) {
  const std::string file = Data("jg-1.txt");
  view_.SetResultText("");
  view_.AppendResultText("a\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(25));  // past the file time's tick
  {
    std::fstream other(file, std::ios::in | std::ios::out | std::ios::binary);
    other.write("X", 1);  // same size, same file
  }
  view_.AppendResultText("b\r\n");
  EXPECT_EQ(ReadBytes(file), "a\r\nb\r\n");
  WriteBytes(file, "something else entirely\r\n");
  view_.AppendResultText("c\r\n");
  EXPECT_EQ(ReadBytes(file), "a\r\nb\r\nc\r\n");
}

TEST_F(CategoriesTest, SwitchingCategoryRedirectsLaterResults) {
  view_.SetResultText("");
  view_.AppendResultText("one\r\n");
  WriteBytes(Data("jg-9.txt"), "nine\r\n");
  SelectCategory(app_, 9);
  view_.AppendResultText("two\r\n");
  EXPECT_EQ(ReadBytes(Data("jg-1.txt")), "one\r\n");
  EXPECT_EQ(ReadBytes(Data("jg-9.txt")), "nine\r\ntwo\r\n");
}

struct IoCounts {
  long long read = 0, written = 0;
};

IoCounts ProcessIo() {
  std::ifstream io("/proc/self/io");
  IoCounts counts;
  std::string key;
  long long value;
  while (io >> key >> value) {
    if (key == "rchar:") counts.read = value;
    if (key == "wchar:") counts.written = value;
  }
  return counts;
}

// Saving an append costs the appended bytes, not the file: nothing of the file is read or
// copied, and only the appended bytes are written.
TEST_F(CategoriesTest, AnAppendWritesOnlyTheAppendedBytes) {
  if (!CountsProcessIo() || !std::ifstream("/proc/self/io"))
    GTEST_SKIP() << "no I/O accounting here";
  std::string big;
  for (int i = 0; i < 100000; ++i) big += Gbk("关键词") + NumberToText(i) + "\r\n";
  view_.SetResultText(big);
  const Text block = Gbk("新的关键词一\r\n新的关键词二\r\n");
  const uint64_t rewritten = IdOf(Data("jg-1.txt")).file;
  const IoCounts before = ProcessIo();
  view_.AppendResultText(block);
  const IoCounts after = ProcessIo();
  // A few bytes more may be the sanitizers' own writes and the read of /proc/self/io; the file
  // is over a megabyte.
  const long long size = static_cast<long long>(block.size());
  EXPECT_GE(after.written - before.written, size);
  EXPECT_LT(after.written - before.written, size + 256);
  EXPECT_LT(after.read - before.read, 1024);
  EXPECT_EQ(IdOf(Data("jg-1.txt")).file, rewritten);
  EXPECT_EQ(ReadBytes(Data("jg-1.txt")), big + block);
}

// A data folder deep enough that its files' paths pass 260 characters, and a whole write's
// temporary file more so, while the working folder itself stays one the system can enter: loads,
// whole writes, appends and the search for stale temporary files all reach the files (on Windows
// through the extended form of their paths).
TEST(LongPaths, ADataFolderWhosePathsPass260CharactersWorks) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() + 1 < 240)
    deep += "/" + std::string(std::min<size_t>(60, 240 - deep.size() - 1), 'k');
  // The data files' paths pass the limit of a folder's, a temporary file's that of a file's.
  ASSERT_LT(deep.size(), 245u);
  ASSERT_GE(deep.size() + std::string("/data/jg-1.txt").size(), 248u);
  std::filesystem::create_directories(deep + "/data");
  ScopedWorkingDir cwd(deep);
  ASSERT_TRUE(WriteTextFile("data\\jg-1.txt", "old\r\n"));
  RecordingView view;
  App app(view);
  BindBoxReactions(app, view);

  SelectCategory(app, 1);
  EXPECT_EQ(view.ResultText(), "old\r\n");
  EXPECT_TRUE(ReadTextFile("data\\zz-1.txt").opened);  // created empty by the load
  view.UserEditsResult("new\r\n");
  view.AppendResultText(Gbk("男鞋\r\n"));
  view.UserEditsSeed(Gbk("鞋"));

  EXPECT_EQ(ReadTextFile("data\\jg-1.txt").text, Gbk("new\r\n男鞋\r\n"));
  EXPECT_EQ(ReadTextFile("data\\zz-1.txt").text, Gbk("鞋"));
  EXPECT_EQ(view.Status(), kSeedSaved);
  // No temporary file is left beside them.
  EXPECT_EQ(sys::FolderNames(NativePath("data")).size(), 2u);
}

}  // namespace
}  // namespace kw
