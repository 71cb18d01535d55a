#include "core/startup.h"

#include "core/categories.h"
#include "core/settings.h"
#include "files/file_names.h"
#include "files/file_system.h"
#include "text/gbk.h"

namespace kw {

bool EnterExecutableFolder() {
  return sys::EnterExecutableFolder();
}

void StartUp(App& app, const std::function<void()>& attachTips) {
  AppState& state = app.state;
  state.currentDir = sys::WorkingFolder();
  // The files by their one name, the same that a later choice of category 1 gives them.
  state.settingsPath = FileName("data\\vexlo.txt");
  state.seedPath = FileName("data\\zz-1.txt");
  state.resultPath = FileName("data\\jg-1.txt");
  app.view.SetStatus(Gbk("  当前状态： 欢迎使用墨栎 览川热门关键词括展工具，系统已经启动完毕！"));
  if (attachTips) attachTips();
  // The settings file's findings are named on the status line together with the category's.
  LoadNotes notes;
  notes.Add(DataFileName(state.settingsPath), LoadSettings(app));
  LoadCategory(app, std::move(notes));
}

}  // namespace kw
