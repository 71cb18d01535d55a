/*
 * Enters the executable's folder; when that fails, it writes the reason to standard error, shows
 * it in a modal message box and ends the process with status 1.
 */
#include "app/start_folder.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "core/startup.h"
#include "text/gbk.h"
#include "ui/platform.h"

namespace kw {

void EnterExecutableFolderOrStop(int argc, char** argv) {
  if (EnterExecutableFolder()) return;
  const Text text =
      Gbk("无法进入程序所在的文件夹（路径太长，或者没有进入它的权限），工具没有启动。\r\n"
          "工具只使用程序旁边的 data 文件夹，不会改用别的文件夹。请把程序所在的文件夹移到路径较短、"
          "可以访问的位置后再启动。");
  std::fputs("keyword-crawler: the folder of the executable can't be entered; not started\n",
             stderr);
  // Static because QApplication keeps a reference to argc for its whole life.
  static int qtArgc = argc;
  QApplication application(qtArgc, argv);
  ApplyLook(application);
  ShowModalMessage(text, Gbk("无法启动"), Buttons::Ok);
  // _Exit runs no exit handlers or destructors, so buffered output is flushed here first.
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace kw
