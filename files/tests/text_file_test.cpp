// Reading and writing whole files, the torn-file guard and the append path.
#include "files/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "files/file_layer.h"
#include "testing/data_folder.h"
#include "testing/file_modes.h"
#include "testing/recording_file_layer.h"
#include "testing/temp_dir.h"

namespace kw {
namespace {

TEST(FileBytesToText, EndsAtNulOrSubstitute) {
  struct Case {
    std::string bytes, text;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"abc", "abc"},
      {std::string("a\0b", 3), "a"},
      {"a\x1A"
       "b",
       "a"},
      {std::string("\0", 1), ""},
      // A 0x1A as a character's second byte belongs to the character.
      {"\xB9\x1A"
       "b\x1A"
       "c",
       "\xB9\x1A"
       "b"},
      // A lead byte followed by NUL ends the text before the lead byte.
      {std::string("ab\xB9\0c", 5), "ab"},
      // A lead byte at the very end stays.
      {"ab\xB9", "ab\xB9"},
      {"\xB9\xD8\r\n", "\xB9\xD8\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileBytesToText(c.bytes), c.text) << c.bytes;
}

TEST_F(DataFolderTest, ReadTextFileReadsThroughBackslashPaths) {
  WriteBytes(Data("zz-1.txt"), std::string("a\r\nb\0rest", 9));
  const ReadResult relative = ReadTextFile("data\\zz-1.txt");
  EXPECT_TRUE(relative.opened);
  EXPECT_EQ(relative.text, "a\r\nb");
  const ReadResult absolute = ReadTextFile(dir_.path() + "\\data\\zz-1.txt");
  EXPECT_TRUE(absolute.opened);
  EXPECT_EQ(absolute.text, "a\r\nb");

  WriteBytes(Data("empty.txt"), "");
  const ReadResult empty = ReadTextFile("data\\empty.txt");
  EXPECT_TRUE(empty.opened);
  EXPECT_EQ(empty.text, "");

  // A long file (read into memory made resident beforehand) comes back byte for byte, up to its
  // last odd byte, and still ends at a NUL far into it.
  std::string lines;
  for (int i = 0; lines.size() < (size_t{3} << 20); ++i)
    lines += "\xb9\xd8\xbc\xfc\xb4\xca" + std::to_string(i) + "\r\n";
  lines += "tail";
  WriteBytes(Data("jg-1.txt"), lines);
  EXPECT_EQ(ReadTextFile("data\\jg-1.txt").text, lines);
  WriteBytes(Data("jg-1.txt"), lines + std::string("\0after", 6));
  EXPECT_EQ(ReadTextFile("data\\jg-1.txt").text, lines);
}

TEST_F(DataFolderTest, WriteTextFileWritesExactBytes) {
  const std::string bytes = Gbk("关键词") + "\r\n\r\nx\ry\n";
  EXPECT_TRUE(WriteTextFile("data\\a.txt", bytes));
  EXPECT_EQ(ReadBytes(Data("a.txt")), bytes);
  EXPECT_TRUE(WriteTextFile("data\\a.txt", "short"));
  EXPECT_EQ(ReadBytes(Data("a.txt")), "short");
  EXPECT_TRUE(WriteTextFile("data\\a.txt", ""));
  EXPECT_TRUE(FileExists(Data("a.txt")));
  EXPECT_EQ(ReadBytes(Data("a.txt")), "");
  EXPECT_EQ(Entries(Data()), std::vector<std::string>{"a.txt"});
}

TEST_F(DataFolderTest, WriteTextFileRefusesWithoutChangingAnything) {
  EXPECT_FALSE(WriteTextFile("", "x"));
  EXPECT_FALSE(WriteTextFile("nofolder\\a.txt", "x"));
  EXPECT_FALSE(FileExists(dir_ / "nofolder"));
  EXPECT_FALSE(WriteTextFile("data", "x"));  // a folder is no file
  EXPECT_FALSE(WriteTextFile("data\\", "x"));

  // Read-only, also for root: the owner's write bit decides.
  WriteBytes(Data("locked.txt"), "kept");
  ASSERT_EQ(SetMode(Data("locked.txt"), 0444), 0);
  const FileId before = IdOf(Data("locked.txt"));
  EXPECT_FALSE(WriteTextFile("data\\locked.txt", "changed"));
  EXPECT_EQ(ReadBytes(Data("locked.txt")), "kept");
  EXPECT_EQ(IdOf(Data("locked.txt")), before);
  EXPECT_EQ(ModeOf(Data("locked.txt")), 0444u);
  EXPECT_EQ(Entries(Data()), std::vector<std::string>{"locked.txt"});
}

// A reader that opens the file at any moment finds the old or the new text, never a torn one.
TEST_F(DataFolderTest, RewriteIsNeverSeenTorn) {
  // Windows replaces no file that a reader has open: a save waits for the reader instead.
  if (!ReplacesOpenFiles()) GTEST_SKIP() << "no file is replaced while it is open here";
  const std::string a(300000, 'a'), b = std::string(200000, 'b') + "\r\n";
  ASSERT_TRUE(WriteTextFile("data\\jg-1.txt", a));
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    // The tool's own read: on Windows a reader that does not let the file be replaced under it
    // would hold every rename off.
    while (!done.load()) {
      const std::string seen = ReadTextFile("data\\jg-1.txt").text;
      if (seen != a && seen != b) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(WriteTextFile("data\\jg-1.txt", i % 2 ? a : b));
  // Let the reader look at least a few times.
  while (reads.load() < 20) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_EQ(Entries(Data()), std::vector<std::string>{"jg-1.txt"});
}

TEST_F(DataFolderTest, AppendFollowsOnlyOurOwnLastWrite) {
  EXPECT_FALSE(AppendTextFile("data\\jg-1.txt", "x", 1));  // never written: unknown
  WriteBytes(Data("jg-1.txt"), "foreign");
  EXPECT_FALSE(AppendTextFile("data\\jg-1.txt", "x", 8));
  EXPECT_EQ(ReadBytes(Data("jg-1.txt")), "foreign");

  ASSERT_TRUE(WriteTextFile("data\\jg-1.txt", "a\r\n"));
  const FileId written = IdOf(Data("jg-1.txt"));
  EXPECT_FALSE(AppendTextFile("data\\jg-1.txt", "b\r\n", 7));  // the sizes don't add up
  EXPECT_FALSE(AppendTextFile("data\\jg-1.txt", "b\r\n", 2));
  EXPECT_TRUE(AppendTextFile("data\\jg-1.txt", "b\r\n", 6));
  EXPECT_TRUE(AppendTextFile("data\\jg-1.txt", "", 6));
  EXPECT_TRUE(AppendTextFile("data\\jg-1.txt", "c\r\n", 9));
  EXPECT_EQ(ReadBytes(Data("jg-1.txt")), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(IdOf(Data("jg-1.txt")).file, written.file);  // extended where it stands
  // Every form of the file's path names the one record of what this process wrote to it.
  EXPECT_TRUE(AppendTextFile(dir_.path() + "\\data\\jg-1.txt", "d\r\n", 12));
  EXPECT_TRUE(AppendTextFile(dir_.path() + "/data/./jg-1.txt", "e\r\n", 15));
  EXPECT_EQ(ReadBytes(Data("jg-1.txt")), "a\r\nb\r\nc\r\nd\r\ne\r\n");
  EXPECT_EQ(IdOf(Data("jg-1.txt")).file, written.file);
}

// Any change behind our back sends the caller to a whole rewrite.
TEST_F(DataFolderTest, AppendRefusesAFileChangedBehindOurBack) {
  struct Change {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Change> changes = {
      {"rewritten in place with equal size",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(0);
         f.write("X", 1);
       }},
      {"replaced by another file of equal size",
       [](const std::string& p) {
         WriteBytes(p + ".new", "X\r\nb\r\n");
         std::filesystem::rename(p + ".new", p);
       }},
      {"appended to by another writer", [](const std::string& p) { WriteBytes(p, "a\r\nb\r\nz"); }},
      {"touched",
       [](const std::string& p) {
         std::filesystem::last_write_time(p, std::filesystem::file_time_type{});
       }},
      {"made read-only", [](const std::string& p) { SetMode(p, 0444); }},
      {"removed", [](const std::string& p) { std::remove(p.c_str()); }},
  };
  for (const Change& change : changes) {
    // Another program can't replace a file this process keeps open on Windows, and one it
    // removes keeps its name until this process lets it go.
    if (!ReplacesOpenFiles() && (std::string_view(change.what).starts_with("replaced") ||
                                 std::string_view(change.what) == "removed"))
      continue;
    ASSERT_TRUE(WriteTextFile("data\\jg-1.txt", "a\r\n"));
    ASSERT_TRUE(AppendTextFile("data\\jg-1.txt", "b\r\n", 6));
    // File times move in clock ticks of a few milliseconds: a change within the tick of our
    // own write could keep the time, which the O(1) check can't tell from our write.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    change.make(Data("jg-1.txt"));
    const std::string changed = ReadBytes(Data("jg-1.txt"));
    EXPECT_FALSE(AppendTextFile("data\\jg-1.txt", "c\r\n", 9)) << change.what;
    EXPECT_EQ(ReadBytes(Data("jg-1.txt")), changed) << change.what;
    SetMode(Data("jg-1.txt"), 0644);
  }
}

// The order in which a save makes its data durable: a whole write's bytes reach the disk before
// the temporary file takes the old one's place, and the folder's entry right after; an append's
// bytes are flushed where they stand; a failed rename takes its temporary file away again.
TEST_F(DataFolderTest, SavesReachTheDiskInOrder) {
  struct Case {
    const char* what;
    const char* failing;  // the call that fails, if any
    std::function<bool()> save;
    std::vector<std::string> steps;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"whole write",
       nullptr,
       [] { return WriteTextFile("data\\jg-1.txt", "new\r\n"); },
       {"write TMP", "sync TMP", "rename TMP jg-1.txt", "sync data"},
       "new\r\n"},
      {"append",
       nullptr,
       [] { return AppendTextFile("data\\jg-1.txt", "more\r\n", 11); },
       {"write jg-1.txt", "sync jg-1.txt"},
       "old\r\nmore\r\n"},
      {"whole write whose rename fails",
       "rename",
       [] { return WriteTextFile("data\\jg-1.txt", "new\r\n"); },
       {"write TMP", "sync TMP", "rename TMP jg-1.txt", "unlink TMP"},
       "old\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteTextFile("data\\jg-1.txt", "old\r\n"));
    RecordingFileLayer layer;
    UseFileLayer use(layer);
    if (c.failing) layer.Fail(c.failing);
    EXPECT_EQ(c.save(), c.failing == nullptr);
    // Windows writes the rename through to the disk: there is no folder to flush after it.
    std::vector<std::string> steps = c.steps;
    if (!SyncsFolders()) std::erase(steps, "sync data");
    EXPECT_EQ(layer.Lines(), steps);
    EXPECT_EQ(ReadBytes(Data("jg-1.txt")), c.file);
    EXPECT_EQ(Entries(Data()), std::vector<std::string>{"jg-1.txt"});
  }
}

}  // namespace
}  // namespace kw
