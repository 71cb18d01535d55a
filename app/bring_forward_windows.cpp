// On Windows, Qt's activation sets the foreground window: the later start, which the user just
// started and which therefore had the foreground, has allowed this process to take it.
#include <QWidget>

#include "app/bring_forward.h"

namespace kw {

void BringForward(QWidget* window) {
  window->showNormal();
  window->raise();
  window->activateWindow();
}

}  // namespace kw
