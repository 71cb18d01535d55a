// The tool's life: the application, the state, the window, the event loop, the end.
#pragma once

#include "text/text.h"

namespace kw {

// Creates the application, the state (it lives until the process ends) and the main window, which
// runs StartUp, shows the window centred and serves the user until the window is closed. Then it
// serves the tool runs still writing their lists back, takes what workers queued before the close
// and waits for the saver to make every save asked for; a file whose last save still fails after
// a moment's retries is written beside its file and named in a message box (FinishAfterClose). The
// process then ends with status 0, and workers still running (a crawl) end with it.
// The working directory must already be the executable's folder.
[[noreturn]] void RunKeywordCrawler(int argc, char** argv, const Text& engineHost);

}  // namespace kw
