#include "core/startup.h"

#include <filesystem>
#include <system_error>

#include "core/categories.h"
#include "core/file_names.h"
#include "core/gbk.h"
#include "core/settings.h"

namespace kw {

namespace {

// The folder the process works in, as the system reports it; empty when it can't be read.
Text WorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? Text() : folder.string();
}

}  // namespace

bool EnterExecutableFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return false;
  std::filesystem::current_path(exe.parent_path(), error);
  return !error;
}

void StartUp(App& app, const std::function<void()>& attachTips) {
  AppState& state = app.state;
  state.currentDir = WorkingFolder();
  // The files by their one name, the same that a later choice of category 1 gives them.
  state.settingsPath = FileName("data\\vexlo.txt");
  state.seedPath = FileName("data\\zz-1.txt");
  state.resultPath = FileName("data\\jg-1.txt");
  app.view.SetStatus(Gbk("  当前状态： 欢迎使用墨栎 览川热门关键词括展工具，系统已经启动完毕！"));
  if (attachTips) attachTips();
  const bool settingsUnread = LoadSettings(app).unreadable;
  LoadCategory(app);
  // A settings file that can't be read is kept as it is and named on the status line, together
  // with the category files the load could not read.
  if (settingsUnread) {
    Text files = DataFileName(state.settingsPath);
    if (state.seedUnread) files += Gbk(" 和 ") + DataFileName(state.seedPath);
    if (state.resultUnread) files += Gbk(" 和 ") + DataFileName(state.resultPath);
    app.view.SetStatus(Gbk("  当前状态： ") + UnreadFilesNote(files));
  }
}

}  // namespace kw
