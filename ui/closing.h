// The tool's end once its main window has closed: nothing the boxes held is lost on the way out.
#pragma once

#include <chrono>

#include "core/app_state.h"
#include "files/closing_saves.h"
#include "ui/qt_main_view.h"

namespace kw {

// Serves the tool runs still writing their lists back, takes what workers queued before the close
// and waits for the saver to make every save asked for. A file whose last save failed is tried
// again for up to retryFor; what still can't be saved is then written beside its file and a
// message box names both before this returns. The window's thread keeps serving workers' calls
// meanwhile (a failed save's status, a crawl's statuses), so nothing waits for it.
void FinishAfterClose(App& app, QtMainView& view,
                      std::chrono::milliseconds retryFor = ClosingSaves::kRetryFor);

}  // namespace kw
