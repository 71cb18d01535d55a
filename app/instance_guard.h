// One running tool per data folder. The first start on a data folder holds a kernel object named
// after the folder's canonical path (an abstract Unix socket on Linux, a mutex and a pipe on
// Windows); a later start on the same folder finds it, asks the running tool to bring its window
// forward and ends, before it has read or written any file. The object dies with its process, so a
// crash leaves nothing that blocks the next start, and nothing is put into the data folder.
// One file per system implements it (instance_guard_posix.cpp, instance_guard_windows.cpp).
#pragma once

#include <functional>
#include <string>

namespace kw {

enum class Claim {
  kFirst,       // this process is the tool of its data folder (or the guard can't work here)
  kOtherShown,  // a running tool has this data folder and was asked to show itself: end now
};

// Claims the data folder beside the working folder (the executable's folder) for this process.
// A running tool that is ending (its window closed, its last saves under way) is waited for, and
// then this process takes the folder over.
Claim ClaimDataFolder();

// Once the window exists: every later start's request runs `show` on a thread of the guard's; show
// brings the window forward unless WindowClosed(). Call once, after kFirst.
void ServeLaterStarts(std::function<void()> show);

// On the window's thread when the window has closed: from now on later starts wait for this
// process's end, also one whose request was served just before (the user closed the window as
// the later start began), and then take the folder over.
void MarkWindowClosed();
bool WindowClosed();

// For the platform files: serves one later start's request. Runs show, then waits a moment in
// which a close already under way (the user's Esc that came before the request) still counts;
// true when the window stays open, false when the tool is ending.
bool ShowForLaterStart(const std::function<void()>& show);

// The name part that identifies a data folder: a hash of its canonical path, in hex.
std::string FolderKey(const std::string& canonicalPath);

}  // namespace kw
