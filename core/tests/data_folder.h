// A tool started in a temporary folder with an empty data folder beside it, its boxes bound to
// the category saves as the window binds them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/app_state.h"
#include "core/gbk.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"

namespace kw {

class DataFolderTest : public ::testing::Test {
 protected:
  DataFolderTest() : cwd_(dir_.path()), app_(view_) {
    ::mkdir(Data().c_str(), 0755);
    BindBoxReactions(app_, view_);
  }

  std::string Data() const { return dir_ / "data"; }
  std::string Data(const std::string& name) const { return dir_ / ("data/" + name); }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  RecordingView view_;
  App app_;
};

// Inode and modification time of a file: a rewrite through a temporary file changes the inode.
struct FileId {
  ino_t ino = 0;
  timespec mtime{};
  bool operator==(const FileId& o) const {
    return ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

inline FileId IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim};
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace kw
