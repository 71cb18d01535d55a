// The loopback server's socket calls on Linux and other POSIX systems.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "demo/sockets.h"

namespace kw::net {

Socket BindLoopback(uint16_t& port, int* error) {
  // SOCK_CLOEXEC keeps the socket out of any program this process starts.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = errno;
    return kNoSocket;
  }
  // SO_REUSEADDR lets a port that recently held connections still in TIME_WAIT be bound again.
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // getsockname reads back the port actually bound, which differs from the one asked for when that
  // was 0 and the system picked one.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *error = errno;
    ::close(fd);
    return kNoSocket;
  }
  port = ntohs(address.sin_port);
  return fd;
}

Socket ListenLoopback(uint16_t& port, int* error) {
  const Socket fd = BindLoopback(port, error);
  if (fd == kNoSocket) return kNoSocket;
  // 64 is the backlog hint for connections that have arrived but are not yet accepted.
  if (::listen(static_cast<int>(fd), 64) != 0) {
    *error = errno;
    ::close(static_cast<int>(fd));
    return kNoSocket;
  }
  return fd;
}

Socket Accept(Socket listening) {
  // accept4 sets close-on-exec and non-blocking in the same call, so the new socket is never
  // briefly blocking.
  const int fd =
      ::accept4(static_cast<int>(listening), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return fd < 0 ? kNoSocket : fd;
}

bool MakeWaker(Socket& readEnd, Socket& writeEnd, int* error) {
  int fds[2];
  // A pipe serves as the waker here because poll watches pipes as it does sockets.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = errno;
    return false;
  }
  readEnd = fds[0];
  writeEnd = fds[1];
  return true;
}

void Wake(Socket writeEnd) {
  char byte = 1;
  // Only a write cut short by a signal is tried again; any other failure is ignored.
  while (::write(static_cast<int>(writeEnd), &byte, 1) < 0 && errno == EINTR) {
  }
}

int Poll(Watch* watches, int count, int timeoutMs) {
  pollfd fds[4];
  // The pollfd array is fixed at 4, so more watches fail with -1 before anything is polled.
  if (count > 4) return -1;
  for (int i = 0; i < count; ++i) {
    fds[i].fd = static_cast<int>(watches[i].socket);
    fds[i].events = static_cast<short>(((watches[i].events & kReadable) ? POLLIN : 0) |
                                       ((watches[i].events & kWritable) ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  int n;
  do {
    n = ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
  } while (n < 0 && errno == EINTR);
  for (int i = 0; i < count; ++i) {
    const short r = fds[i].revents;
    watches[i].revents =
        static_cast<short>(((r & POLLIN) ? kReadable : 0) | ((r & POLLOUT) ? kWritable : 0) |
                           ((r & ~(POLLIN | POLLOUT)) ? kOther : 0));
  }
  return n;
}

long long Send(Socket socket, const char* data, size_t size) {
  // MSG_NOSIGNAL makes a send to a closed peer return -1 with EPIPE instead of raising SIGPIPE.
  return ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
}

long long Receive(Socket socket, char* data, size_t size) {
  return ::recv(static_cast<int>(socket), data, size, 0);
}

bool WouldBlock() {
  // EINTR counts here as well, so a call cut short by a signal is simply retried by the caller.
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
}

void ShutdownWrite(Socket socket) {
  ::shutdown(static_cast<int>(socket), SHUT_WR);
}

void Close(Socket socket) {
  // kNoSocket is -1, so this skips it and any other negative value.
  if (socket >= 0) ::close(static_cast<int>(socket));
}

}  // namespace kw::net
