// The categories where POSIX has more to say than Windows: a full disk (a tmpfs mount), files
// their owner can't read, links and the times of leftover temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/categories.h"
#include "core/settings.h"
#include "core/startup.h"
#include "files/text_file.h"
#include "testing/data_folder.h"
#include "testing/file_modes.h"

namespace kw {
namespace {

const Text kSeedSaved = Gbk("  当前状态： 更新并保存了 种子关键词！");

class CategoriesPosixTest : public StartedToolTest {};

// A full disk: a small tmpfs over the data folder, where the test may mount one (as root).
TEST_F(CategoriesPosixTest, AFullDiskIsAFailedSave) {
  if (!RunningAsRoot()) GTEST_SKIP() << "a full disk needs a tmpfs mount, which needs root";
  if (::mount("tmpfs", Data().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{Data()};
  SelectCategory(app_, 2);
  RunSaves run(app_.state.resultSaves, app_.saver);
  view_.UserEditsSeed("seed");
  ASSERT_EQ(view_.Status(), kSeedSaved);
  {
    std::ofstream fill(Data("fill"), std::ios::binary);
    const std::string chunk(4096, 'x');
    while (fill.write(chunk.data(), static_cast<std::streamsize>(chunk.size())).flush()) {
    }
  }
  const std::string big(256 * 1024, 'k');
  view_.UserEditsSeed(big);
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 种子关键词 保存失败！无法写入 data\\zz-2.txt"));
  view_.AppendResultText(big + "\r\n");
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 括展关键词 保存失败！无法写入 data\\jg-2.txt"));
  EXPECT_EQ(ReadBytes(Data("zz-2.txt")), "seed");
  EXPECT_EQ(ReadBytes(Data("jg-2.txt")), "");
  EXPECT_EQ(run.End(), UnsavedResultsNote({"data\\jg-2.txt"}));
}

// A file that is there but can't be read (no read permission for its owner, a folder in its
// place) is never written by the load nor by a later save: the box does not show what it holds.
TEST_F(CategoriesPosixTest, AFileThatCantBeReadIsNeverEmptied) {
  WriteBytes(Data("zz-3.txt"), "seeds");
  WriteBytes(Data("jg-3.txt"), "results\r\n");
  ASSERT_EQ(SetMode(Data("zz-3.txt"), 0200), 0);
  ASSERT_EQ(SetMode(Data("jg-3.txt"), 0200), 0);
  const FileId seedBefore = IdOf(Data("zz-3.txt")), resultBefore = IdOf(Data("jg-3.txt"));
  SelectCategory(app_, 3);
  EXPECT_EQ(view_.SeedText(), "");
  EXPECT_EQ(view_.ResultText(), "");
  EXPECT_EQ(view_.Status(),
            Gbk("  当前状态： 读取 data\\zz-3.txt 和 data\\jg-3.txt 失败！文件保持原样，没有改动"));
  view_.UserEditsSeed("typed");
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 种子关键词 保存失败！无法写入 data\\zz-3.txt"));
  view_.AppendResultText("found\r\n");
  EXPECT_EQ(IdOf(Data("zz-3.txt")), seedBefore);
  EXPECT_EQ(IdOf(Data("jg-3.txt")), resultBefore);
  EXPECT_EQ(ModeOf(Data("jg-3.txt")), 0200u);

  // Readable again: the next load shows the files whole.
  ASSERT_EQ(SetMode(Data("zz-3.txt"), 0600), 0);
  ASSERT_EQ(SetMode(Data("jg-3.txt"), 0600), 0);
  SelectCategory(app_, 3);
  EXPECT_EQ(view_.SeedText(), "seeds");
  EXPECT_EQ(view_.ResultText(), "results\r\n");

  // A folder in the result file's place; the missing seed file is still created.
  ASSERT_TRUE(std::filesystem::create_directory(Data("jg-4.txt")));
  view_.SetStatus("  before");
  SelectCategory(app_, 4);
  EXPECT_TRUE(FileExists(Data("zz-4.txt")));
  EXPECT_EQ(view_.Status(), Gbk("  当前状态： 读取 data\\jg-4.txt 失败！文件保持原样，没有改动"));
  EXPECT_TRUE(std::filesystem::is_directory(Data("jg-4.txt")));
}

// Loading a category removes the temporary files that a whole write killed mid-way left in the
// data folder, and nothing else: not a temporary another instance may be writing now, not a name
// of another form, not a link (nor what it points to) and not a folder.
TEST_F(CategoriesPosixTest, LoadingRemovesOnlyStaleTemporaries) {
  enum class Kind { kFile, kLink, kFolder };
  struct Entry {
    const char* name;
    Kind kind;
    int ageSeconds;
    bool removed;
  };
  const std::vector<Entry> entries = {
      {".jg-1.txt.abcd1234.tmp", Kind::kFile, 3600, true},
      {".zz-1.txt.0a1b2c3d.tmp", Kind::kFile, 3600, true},
      {".jg-2.txt.abcd1234.tmp", Kind::kFile, 120, false},  // may still be written
      {".jg-1.txt.ABCD1234.tmp", Kind::kFile, 3600, false},
      {".jg-1.txt.abcd123.tmp", Kind::kFile, 3600, false},
      {".jg-1.txt.abcd12345.tmp", Kind::kFile, 3600, false},
      {"jg-1.txt.abcd1234.tmp", Kind::kFile, 3600, false},
      {".jg-1.txt.abcd1234.bak", Kind::kFile, 3600, false},
      {".jg-1.txtabcd1234.tmp", Kind::kFile, 3600, false},
      {".jg-3.txt.abcd1234.tmp", Kind::kLink, 3600, false},
      {".jg-4.txt.abcd1234.tmp", Kind::kFolder, 3600, false},
  };
  WriteBytes(Data("target.txt"), "kept\r\n");
  auto makeOld = [](const std::string& path, int ageSeconds, int flags) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= ageSeconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, flags), 0) << path;
  };
  makeOld(Data("target.txt"), 3600, 0);
  const FileId target = IdOf(Data("target.txt"));
  for (const Entry& e : entries) {
    const std::string path = Data(e.name);
    switch (e.kind) {
      case Kind::kFile:
        WriteBytes(path, "partial");
        break;
      case Kind::kLink:
        ASSERT_EQ(MakeLink("target.txt", path), 0);
        break;
      case Kind::kFolder:
        ASSERT_EQ(MakeFolder(path), 0);
        break;
    }
    makeOld(path, e.ageSeconds, AT_SYMLINK_NOFOLLOW);
  }

  SelectCategory(app_, 1);

  for (const Entry& e : entries) {
    std::error_code error;
    EXPECT_EQ(std::filesystem::symlink_status(Data(e.name), error).type() ==
                  std::filesystem::file_type::not_found,
              e.removed)
        << e.name;
  }
  EXPECT_EQ(ReadBytes(Data("target.txt")), "kept\r\n");
  EXPECT_EQ(IdOf(Data("target.txt")), target);
}

}  // namespace
}  // namespace kw
