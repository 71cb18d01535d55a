// One running tool per data folder. The first start on a data folder holds a kernel object named
// after the folder's canonical path (a file lock beside a Unix socket in a folder only the user can
// write in on Linux, a mutex and a pipe that only the user can open on Windows); a later start on
// the same folder finds it, asks the running tool to bring its window forward and ends, before it
// has read or written any file. The hold dies with its process, so a crash leaves nothing that
// blocks the next start, and nothing is put into the data folder. Another user's objects of the
// same names are never waited for nor trusted. Every wait of a later start is bounded: a running
// tool that doesn't answer or doesn't end in time is told in a message, and the later start ends.
// One file per system implements it (instance_guard_posix.cpp, instance_guard_windows.cpp).
#pragma once

#include <functional>
#include <string>

namespace kw {

enum class Claim {
  kFirst,         // this process is the tool of its data folder (or the guard can't work here)
  kOtherShown,    // a running tool has this data folder and was asked to show itself: end now
  kNoAnswer,      // a running tool has this data folder and could not be reached or didn't answer
  kNotEnding,     // a running tool has this data folder, said that it is ending and didn't end
  kOtherSession,  // a running tool has this data folder in another session of the user's
};

// How long a later start tries to reach the running tool and have its answer: the tool answers
// from a thread of its own about a second after the request, once its window has been asked to
// come forward; only a hung or stopped tool takes longer.
inline constexpr int kAnswerMs = 8000;
// How long a later start waits for a running tool that is ending (its window closed) to end: its
// last saves are retried for a few seconds before it gives up on them.
inline constexpr int kEndMs = 15000;

// Claims the data folder beside the working folder (the executable's folder) for this process.
// A running tool that is ending (its window closed, its last saves under way) is waited for, up to
// kEndMs, and then this process takes the folder over.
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
