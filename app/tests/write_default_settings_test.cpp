// The delivered settings file, written beside the executable after every build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "testing/temp_dir.h"

namespace kw {
namespace {

// The build runs the generator after every link; it must never replace the user's file.
TEST(WriteDefaultSettings, CreatesTheFileOnceAndNeverOverwrites) {
  TempDir dir;
  const std::string run = std::string(KW_WRITE_DEFAULT_SETTINGS) + " '" + dir.path() + "'";
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_EQ(ReadBytes(dir / "data/vexlo.txt"), DefaultSettingsText());

  for (const std::string& users : {std::string("5\r\n"), std::string()}) {
    WriteBytes(dir / "data/vexlo.txt", users);
    ASSERT_EQ(std::system(run.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir / "data/vexlo.txt"), users);
  }
  // Not even through a dangling link.
  ::unlink((dir / "data/vexlo.txt").c_str());
  ASSERT_EQ(::symlink("nowhere.txt", (dir / "data/vexlo.txt").c_str()), 0);
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_FALSE(FileExists(dir / "data/nowhere.txt"));

  WriteBytes(dir / "file", "");
  const std::string bad = std::string(KW_WRITE_DEFAULT_SETTINGS) + " '" + (dir / "file") + "'";
  EXPECT_NE(std::system((bad + " 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace kw
