// The few socket calls the loopback server makes, one file per system (sockets_posix.cpp,
// sockets_windows.cpp): the server's logic is the same on both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw::net {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// What Poll waits for and reports.
enum : short { kReadable = 1, kWritable = 2, kOther = 4 };
struct Watch {
  Socket socket;
  short events;   // kReadable and/or kWritable
  short revents;  // set by Poll: what is ready (kOther: hung up or an error)
};

// A socket bound to 127.0.0.1:port but not listening: every connection to it is refused.
Socket BindLoopback(uint16_t& port, int* error);
// A listening socket on 127.0.0.1:port (0: an ephemeral port); port is set to the one taken.
// kNoSocket on failure, with the system's error in *error.
Socket ListenLoopback(uint16_t& port, int* error);
// A connection waiting on a listening socket, non-blocking; kNoSocket when none could be taken.
Socket Accept(Socket listening);
// A pair whose first end becomes readable once Wake is called on the second: how a stop
// reaches every waiting thread. False when it can't be made.
bool MakeWaker(Socket& readEnd, Socket& writeEnd, int* error);
void Wake(Socket writeEnd);
// Waits for the watches: > 0 ready, 0 timed out, < 0 failed. Interruptions are retried.
// timeoutMs < 0 waits without end.
int Poll(Watch* watches, int count, int timeoutMs);
// send/recv; -1 on failure, when WouldBlock() then tells a retry is due.
long long Send(Socket socket, const char* data, size_t size);
long long Receive(Socket socket, char* data, size_t size);
bool WouldBlock();
void ShutdownWrite(Socket socket);
void Close(Socket socket);

}  // namespace kw::net
