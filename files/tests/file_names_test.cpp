// A file's one name: every form of its path gives the same name, without asking the file system.
#include "files/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "testing/temp_dir.h"
#include "text/gbk.h"

namespace kw {
namespace {

// The working folder's own name holds a backslash, which is a character there, not a separator.
TEST(FileName, EveryFormOfAPathGivesTheOneName) {
  if (!sys::IsAbsolute("/x")) GTEST_SKIP() << "the path forms here are those of Linux";
  TempDir dir;
  const std::string folder = dir / "a\\b";
  std::filesystem::create_directories(folder);
  ScopedWorkingDir cwd(folder);
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string path, name;
  };
  const std::vector<Case> cases = {
      {"data\\jg-1.txt", here + "/data/jg-1.txt"},
      {"data/jg-1.txt", here + "/data/jg-1.txt"},
      {".\\data\\\\jg-1.txt", here + "/data/jg-1.txt"},
      {"data\\.\\jg-1.txt\\", here + "/data/jg-1.txt"},
      {here + "\\data\\jg-1.txt", here + "/data/jg-1.txt"},
      {here + "/data/jg-1.txt", here + "/data/jg-1.txt"},
      {here + "//data/./jg-1.txt", here + "/data/jg-1.txt"},
      // Elsewhere a backslash separates folders.
      {"/x\\data\\jg-1.txt", "/x/data/jg-1.txt"},
      {"//x/./y/", "/x/y"},
      {"/", "/"},
      // ".." is left to the system: after a link it leads elsewhere than the text says.
      {"data\\..\\jg-1.txt", here + "/data/../jg-1.txt"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileName(c.path), c.name) << c.path;
    EXPECT_EQ(FileName(c.name), c.name) << "the name is its own name: " << c.name;
  }
  // Nothing is looked up: a name for a file that isn't there, in a folder that isn't either.
  EXPECT_FALSE(std::filesystem::exists(here + "/data"));
}

// A name as the tool shows it names the file exactly: a character GBK can't hold is carried as
// its four bytes of GB18030, never as a '?' (which stays a '?').
TEST(ShownPath, ACharacterGbkCantHoldIsCarriedExactly) {
  EXPECT_EQ(sys::ShownPath("男鞋.txt"), Gbk("男鞋.txt"));
  // Wine has no GB18030 code page (54936): there such a character can only be shown as '?'.
  if (sys::ShownPath("한") == "?") GTEST_SKIP() << "the system converts nothing to GB18030";
  EXPECT_EQ(sys::ShownPath("男한😀?.txt"),
            Gbk("男") + "\x83\x36\x84\x33" + "\x94\x39\xfc\x36" + "?.txt");
}

}  // namespace
}  // namespace kw
