// A tool started in a temporary folder with an empty data folder beside it, its boxes bound to
// the category saves as the window binds them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/settings.h"
#include "core/startup.h"
#include "files/file_system.h"
#include "testing/file_modes.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "text/gbk.h"

namespace kw {

class DataFolderTest : public ::testing::Test {
 protected:
  DataFolderTest() : cwd_(dir_.path()), app_(view_) {
    std::filesystem::create_directory(Data());
    BindBoxReactions(app_, view_);
  }

  std::string Data() const { return dir_ / "data"; }
  std::string Data(const std::string& name) const { return dir_ / ("data/" + name); }

  TempDir dir_;
  ScopedWorkingDir cwd_;
  RecordingView view_;
  App app_;
};

// The same, started as the tool starts: the default settings file, then category 1 loaded.
class StartedToolTest : public DataFolderTest {
 protected:
  void SetUp() override {
    WriteBytes(Data("vexlo.txt"), DefaultSettingsText());
    StartUp(app_);
  }
};

// Identity and modification time of a file: a rewrite through a temporary file changes the
// identity.
struct FileId {
  uint64_t device = 0;
  uint64_t file = 0;
  int64_t modified = 0;
  bool operator==(const FileId& o) const {
    return device == o.device && file == o.file && modified == o.modified;
  }
};

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline FileId IdOf(const std::string& path) {
  sys::FileStatus st;
  if (!sys::StatusAt(path, st)) return {};
  return {st.device, st.file, st.modified};
}

}  // namespace kw
