// Bringing the tool's window forward when a later start asks for it. One file per system
// (bring_forward_posix.cpp, bring_forward_windows.cpp) for what the desktop needs beyond Qt.
#pragma once

class QWidget;

namespace kw {

// On the window's thread: shows the window restored if it was minimized, on top of the others and
// with the keyboard focus.
void BringForward(QWidget* window);

}  // namespace kw
