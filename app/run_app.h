// The tool's life: the application, the state, the window, the event loop, the end.
#pragma once

#include "core/text.h"

namespace kw {

// Creates the application, the state (it lives until the process ends) and the main window, which
// runs StartUp, shows the window centred and serves the user until the window is closed. Then the
// process ends at once with status 0: every file was written when it changed, always on this
// thread, so no write is cut; workers still running end with the process.
// The working directory must already be the executable's folder.
[[noreturn]] void RunKeywordCrawler(int argc, char** argv, const Text& engineHost);

}  // namespace kw
