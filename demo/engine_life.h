// How the demo engine's process learns that it is to end, one file per system
// (engine_life_posix.cpp, engine_life_windows.cpp).
#pragma once

namespace kw {

// Called first thing: from now on the engine ends only through WaitForEnd's return.
void PrepareForEnd();
// Returns once the engine is told to end: SIGINT or SIGTERM on Linux; Ctrl+C, Ctrl+Break, the
// console's closing or the user's logging off on Windows.
void WaitForEnd();
// Starts the program (a path beside the engine or on the PATH) and returns its exit code once
// it has ended, or -1 when it could not be started. The engine serves meanwhile: a one-click way
// to try the tool with it.
int RunToEnd(const char* program);

}  // namespace kw
