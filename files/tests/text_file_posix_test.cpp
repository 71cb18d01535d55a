// Reading and writing whole files where POSIX has more to say than Windows: permissions and
// owners, links, FIFOs, a size limit and another user's view of a folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "files/file_layer.h"
#include "files/text_file.h"
#include "testing/data_folder.h"
#include "testing/file_modes.h"
#include "testing/recording_file_layer.h"
#include "testing/temp_dir.h"

namespace kw {
namespace {

// What a read finds of files it can't take as usual: a missing or unreadable file is not opened
// and gives the empty text; a file that can be read but not written is read whole and says why it
// can't be written (its permissions, or another program holding it).
TEST_F(DataFolderTest, ReadTextFileTellsWhyAFileIsNotTakenAsUsual) {
  WriteBytes(Data("locked.txt"), "kept");
  ASSERT_EQ(SetMode(Data("locked.txt"), 0444), 0);
  WriteBytes(Data("held.txt"), "held");
  // Writable but not readable: the owner's bits decide, also as root.
  WriteBytes(Data("secret.txt"), "kept");
  ASSERT_EQ(SetMode(Data("secret.txt"), 0200), 0);
  ASSERT_EQ(MakeFifo(Data("fifo.txt")), 0);
  RecordingFileLayer layer;
  UseFileLayer use(layer);
  layer.Hold("held.txt");
  struct Case {
    Text path;
    Text text;
    bool opened, missing, unreadable, readOnly, held;
  };
  for (const Case& c :
       std::initializer_list<Case>{{"", "", false, false, false, false, false},
                                   {"data\\missing.txt", "", false, true, false, false, false},
                                   {"nofolder\\zz-1.txt", "", false, true, false, false, false},
                                   {"data", "", false, false, true, false, false},
                                   {"data\\secret.txt", "", false, false, true, false, false},
                                   {"data\\fifo.txt", "", false, false, true, false, false},
                                   {"data\\locked.txt", "kept", true, false, false, true, false},
                                   {"data\\held.txt", "held", true, false, false, false, true}}) {
    const ReadResult r = ReadTextFile(c.path);
    EXPECT_EQ(r.text, c.text) << c.path;
    EXPECT_EQ(r.opened, c.opened) << c.path;
    EXPECT_EQ(r.missing, c.missing) << c.path;
    EXPECT_EQ(r.unreadable, c.unreadable) << c.path;
    EXPECT_EQ(r.readOnly, c.readOnly) << c.path;
    EXPECT_EQ(r.held, c.held) << c.path;
  }
  SetMode(Data("secret.txt"), 0600);
  EXPECT_EQ(ReadBytes(Data("secret.txt")), "kept");
  EXPECT_FALSE(FileExists(Data("missing.txt")));  // never created by a read
  EXPECT_FALSE(FileExists(dir_ / "nofolder"));
  EXPECT_TRUE(layer.Lines().empty());  // nothing written by a read
}

TEST_F(DataFolderTest, WriteTextFileKeepsPermissionsAndLinks) {
  WriteBytes(Data("a.txt"), "old");
  ASSERT_EQ(SetMode(Data("a.txt"), 0640), 0);
  EXPECT_TRUE(WriteTextFile("data\\a.txt", "new"));
  EXPECT_EQ(ModeOf(Data("a.txt")), 0640u);

  // A new file gets what a plain creation gives: 0666 less the umask.
  const mode_t old = ::umask(027);
  EXPECT_TRUE(WriteTextFile("data\\b.txt", "new"));
  ::umask(old);
  EXPECT_EQ(ModeOf(Data("b.txt")), 0640u);

  // A link stays a link; its target is rewritten.
  ASSERT_EQ(MakeFolder((dir_ / "elsewhere")), 0);
  WriteBytes(dir_ / "elsewhere/real.txt", "old");
  ASSERT_EQ(MakeLink("../elsewhere/real.txt", Data("link.txt")), 0);
  EXPECT_TRUE(WriteTextFile("data\\link.txt", "through"));
  EXPECT_TRUE(std::filesystem::is_symlink(Data("link.txt")));
  EXPECT_EQ(ReadBytes(dir_ / "elsewhere/real.txt"), "through");
  EXPECT_EQ(Entries(dir_ / "elsewhere"), std::vector<std::string>{"real.txt"});
}

// A write that fails half-way (here: the file size limit) leaves the old file and no temporary.
TEST_F(DataFolderTest, FailedWritesLeaveTheOldFile) {
  const std::string old(1000, 'o');
  ASSERT_TRUE(WriteTextFile("data\\jg-1.txt", old));
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 1500;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The append gets half-way, the rewrite's temporary file too.
  const bool appended = AppendTextFile("data\\jg-1.txt", std::string(1000, 'n'), 2000);
  const bool rewritten = WriteTextFile("data\\jg-1.txt", std::string(4000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(rewritten);
  EXPECT_FALSE(appended);
  EXPECT_EQ(ReadBytes(Data("jg-1.txt")), old);
  EXPECT_EQ(Entries(Data()), std::vector<std::string>{"jg-1.txt"});
}

// The folder of a file may refuse new files while the file itself is writable: the rewrite then
// overwrites the file where it stands. Run as an ordinary user, since root passes any folder.
TEST(WriteTextFileAsUser, WritesInPlaceWhenTheFolderTakesNoNewFile) {
  TempDir dir;
  const std::string data = dir / "data";
  ASSERT_EQ(MakeFolder(data), 0);
  ASSERT_EQ(SetMode(dir.path(), 0755), 0);
  WriteBytes(data + "/mine.txt", "old text that is long");
  WriteBytes(data + "/theirs.txt", "theirs");
  constexpr uid_t kNobody = 65534;
  if (RunningAsRoot()) {
    ASSERT_EQ(::chown((data + "/mine.txt").c_str(), kNobody, kNobody), 0);
  } else if (::getuid() == kNobody) {
    GTEST_SKIP() << "needs root to set up the folders";
  } else {
    GTEST_SKIP() << "needs root to act as another user";
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(10);
    int failures = 0;
    if (!WriteTextFile(data + "/mine.txt", "new")) failures |= 1;
    if (WriteTextFile(data + "/new.txt", "x")) failures |= 2;         // the folder takes none
    if (WriteTextFile(data + "/theirs.txt", "x")) failures |= 4;      // not ours to write
    if (!ReadTextFile(data + "/theirs.txt").readOnly) failures |= 8;  // read-only for us
    if (!ReadTextFile(data + "/mine.txt").opened) failures |= 16;
    ::_exit(failures);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot switch to another user here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(data + "/mine.txt"), "new");
  EXPECT_EQ(ReadBytes(data + "/theirs.txt"), "theirs");
  EXPECT_EQ(Entries(data), (std::vector<std::string>{"mine.txt", "theirs.txt"}));
}

}  // namespace
}  // namespace kw
