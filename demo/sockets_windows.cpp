// The loopback server's socket calls on Windows (Winsock 2).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "demo/sockets.h"

namespace kw::net {

namespace {

// Winsock is started once, before the first socket, and kept for the process's life.
bool Started() {
  // A function-local static is initialized once, even when threads race to it, so WSAStartup runs
  // once. A failure is remembered, and every later socket call then fails too.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET Raw(Socket socket) {
  return static_cast<SOCKET>(socket);
}

Socket Wrap(SOCKET socket) {
  // INVALID_SOCKET becomes kNoSocket, so callers test one value on either system.
  return socket == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(socket);
}

void SetNonBlocking(SOCKET socket) {
  // FIONBIO with a nonzero value switches the socket to non-blocking.
  u_long on = 1;
  ::ioctlsocket(socket, FIONBIO, &on);
}

}  // namespace

Socket BindLoopback(uint16_t& port, int* error) {
  if (!Started()) {
    *error = WSASYSNOTREADY;
    return kNoSocket;
  }
  SOCKET s =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    *error = ::WSAGetLastError();
    return kNoSocket;
  }
  // Exclusive: no other program may take the port over while the server has it.
  BOOL on = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  int length = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *error = ::WSAGetLastError();
    ::closesocket(s);
    return kNoSocket;
  }
  port = ntohs(address.sin_port);
  return Wrap(s);
}

Socket ListenLoopback(uint16_t& port, int* error) {
  const Socket s = BindLoopback(port, error);
  if (s == kNoSocket) return kNoSocket;
  if (::listen(Raw(s), 64) != 0) {
    *error = ::WSAGetLastError();
    ::closesocket(Raw(s));
    return kNoSocket;
  }
  return s;
}

Socket Accept(Socket listening) {
  // Plain accept takes no flags, so non-blocking mode is set right after it.
  SOCKET s = ::accept(Raw(listening), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoSocket;
  SetNonBlocking(s);
  return Wrap(s);
}

// Windows has no pipe that WSAPoll watches: a connected pair of loopback sockets serves.
bool MakeWaker(Socket& readEnd, Socket& writeEnd, int* error) {
  // Port 0 has the listener take an ephemeral port, which ListenLoopback writes back here for
  // connect to use.
  uint16_t port = 0;
  const Socket listening = ListenLoopback(port, error);
  if (listening == kNoSocket) return false;
  SOCKET writer =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  SOCKET reader = INVALID_SOCKET;
  if (writer != INVALID_SOCKET &&
      ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // The connect has already completed and the connection is queued, so this accept returns at
    // once with the other end.
    reader = ::accept(Raw(listening), nullptr, nullptr);
  }
  if (reader == INVALID_SOCKET) {
    *error = ::WSAGetLastError();
    if (writer != INVALID_SOCKET) ::closesocket(writer);
    // The listener exists only to pair the two sockets, so it is closed whether pairing succeeded
    // or failed.
    Close(listening);
    return false;
  }
  Close(listening);
  readEnd = Wrap(reader);
  writeEnd = Wrap(writer);
  return true;
}

void Wake(Socket writeEnd) {
  const char byte = 1;
  ::send(Raw(writeEnd), &byte, 1, 0);
}

int Poll(Watch* watches, int count, int timeoutMs) {
  WSAPOLLFD fds[4];
  if (count > 4) return -1;
  for (int i = 0; i < count; ++i) {
    fds[i].fd = Raw(watches[i].socket);
    // POLLRDNORM and POLLWRNORM are WSAPoll's flags for normal data to read and room to write.
    fds[i].events = static_cast<short>(((watches[i].events & kReadable) ? POLLRDNORM : 0) |
                                       ((watches[i].events & kWritable) ? POLLWRNORM : 0));
    fds[i].revents = 0;
  }
  const int n = ::WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
  for (int i = 0; i < count; ++i) {
    const short r = fds[i].revents;
    watches[i].revents =
        static_cast<short>(((r & POLLRDNORM) ? kReadable : 0) | ((r & POLLWRNORM) ? kWritable : 0) |
                           ((r & (POLLERR | POLLHUP | POLLNVAL)) ? kOther : 0));
  }
  // SOCKET_ERROR becomes -1, matching the return values the header describes.
  return n == SOCKET_ERROR ? -1 : n;
}

long long Send(Socket socket, const char* data, size_t size) {
  // Winsock takes an int length, so sizes are capped at 1 GiB. A 3 GiB buffer, for example, sends
  // at most 1 GiB per call, and the caller sends the rest.
  const int n = static_cast<int>(size > (1u << 30) ? (1u << 30) : size);
  const int sent = ::send(Raw(socket), data, n, 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

long long Receive(Socket socket, char* data, size_t size) {
  // Capped the same way as Send, so recv fills at most 1 GiB per call.
  const int n = static_cast<int>(size > (1u << 30) ? (1u << 30) : size);
  const int got = ::recv(Raw(socket), data, n, 0);
  return got == SOCKET_ERROR ? -1 : got;
}

bool WouldBlock() {
  const int error = ::WSAGetLastError();
  // WSAEINTR is counted as well as WSAEWOULDBLOCK, matching the POSIX version's handling of EINTR.
  return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

void ShutdownWrite(Socket socket) {
  ::shutdown(Raw(socket), SD_SEND);
}

void Close(Socket socket) {
  // Only kNoSocket is skipped.
  if (socket != kNoSocket) ::closesocket(Raw(socket));
}

}  // namespace kw::net
