// A server that drops a connection must not end the process: on Linux a write to such a
// connection raises SIGPIPE, which is ignored once, before the HTTP client starts; Windows
// raises nothing. One file per system (broken_pipes_posix.cpp, broken_pipes_windows.cpp).
#pragma once

namespace kw {

void IgnoreBrokenPipes();

}  // namespace kw
