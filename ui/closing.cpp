#include "ui/closing.h"

#include <QEventLoop>
#include <QTimer>
#include <ctime>

#include "core/crawl_record.h"
#include "ui/platform.h"

namespace kw {

void FinishAfterClose(App& app, QtMainView& view, std::chrono::milliseconds retryFor) {
  // The window is gone. What workers queued before is still taken; a crawl's later appends are
  // dropped, so a crawl can't keep the tool alive. A tool run still writing its list back is
  // served to its end, so that the box's file holds the whole list; then the saver makes every
  // save asked for, and the close tries the failed ones again.
  view.WindowClosed();
  ClosingSaves saves(app.saver, retryFor);
  QEventLoop wait;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &wait, [&wait, &app, &view, &saves] {
    if (app.lastingRuns.Active()) return;
    view.windowThread().TakeQueued();
    if (saves.Done()) wait.quit();
  });
  poll.start(2);
  wait.exec();
  poll.stop();
  // The view shows no box once the window has closed: this one is shown here, on the window's
  // thread, before the tool ends.
  // A crawl record that could not be written is given up: the next start finds it behind the
  // result file and starts that crawl afresh.
  if (const auto message = saves.KeepTheRest(std::time(nullptr), IsCrawlRecord))
    ShowModalMessage(message->text, message->title, Buttons::Ok);
}

}  // namespace kw
