/*
 * Runs the loopback server. The constructor opens a waker pair and a listening socket, then starts
 * the accept thread. That thread hands each connection to a detached thread that reads the head,
 * calls the handler and sends the reply. Stop sets stopping_ and writes to the waker, which every
 * poll also watches, so the accept loop and every wait in a connection thread return promptly.
 * Stop then joins the acceptor and waits on idle_ until active_, counted under mutex_, reaches
 * zero. Only after that does it close the sockets those threads poll.
 */
#include "demo/loopback_server.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kw {

namespace {

std::system_error SystemError(int error, const char* what) {
  return std::system_error(error, std::system_category(), what);
}

void CloseFd(net::Socket& fd) {
  net::Close(fd);
  fd = net::kNoSocket;
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler, uint16_t port) : handler_(std::move(handler)) {
  int error = 0;
  // A constructor that throws runs no destructor, so each failure path closes whatever it already
  // opened.
  if (!net::MakeWaker(wakeRead_, wakeWrite_, &error)) throw SystemError(error, "pipe");
  listenFd_ = net::ListenLoopback(port, &error);
  if (listenFd_ == net::kNoSocket) {
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
    throw SystemError(error, "listen");
  }
  port_ = port;
  // The acceptor starts last, once every field it reads has been set.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  Stop();
}

std::string LoopbackServer::host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

// stopped_, taken under the mutex, makes any later call (the destructor's included) return at
// once. The acceptor is joined before active_ is waited on, so no connection thread can start
// after the wait. The sockets close last because those threads poll wakeRead_.
void LoopbackServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  stopping_ = true;
  net::Wake(wakeWrite_);
  if (acceptor_.joinable()) acceptor_.join();
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return active_ == 0; });
  lock.unlock();
  CloseFd(listenFd_);
  CloseFd(wakeRead_);
  CloseFd(wakeWrite_);
}

// The timeout is capped at 2^30 ms to fit poll's int. A negative time left, a poll error or a
// readable waker all give false.
bool LoopbackServer::WaitFor(net::Socket fd, short events,
                             std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (stopping_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    net::Watch fds[2] = {{fd, events, 0}, {wakeRead_, net::kReadable, 0}};
    int n = net::Poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (n < 0 || fds[1].revents != 0) return false;
    if (n == 0) return false;
    return fds[0].revents != 0;  // readable, writable, or hung up: the next call tells which
  }
}

// Sleeps by polling only the waker, so a stop cuts the pause short. A poll that errs or times out
// early just loops until the deadline.
bool LoopbackServer::Pause(std::chrono::milliseconds duration) const {
  if (duration.count() <= 0) return !stopping_;
  net::Watch fd{wakeRead_, net::kReadable, 0};
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    if (stopping_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    int n = net::Poll(&fd, 1, static_cast<int>(left.count()));
    if (n > 0) return false;
  }
}

// Each send waits for writability for up to kHeadTimeout. A partial send advances the pointer, and
// a would-block result waits again.
bool LoopbackServer::SendAll(net::Socket fd, const char* data, size_t size) const {
  while (size > 0) {
    if (!WaitFor(fd, net::kWritable, kHeadTimeout)) return false;
    const long long sent = net::Send(fd, data, size);
    if (sent < 0) {
      if (net::WouldBlock()) continue;
      return false;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool LoopbackServer::SendReply(net::Socket fd, const Reply& reply) const {
  const char* const data = reply.bytes.data();
  const size_t size = reply.bytes.size();
  if (reply.piece == 0) {
    if (!Pause(reply.interval) || !SendAll(fd, data, size)) return false;
  } else {
    const size_t unpaced = std::min(reply.unpaced, size);
    if (!SendAll(fd, data, unpaced)) return false;
    // With 100 bytes, unpaced 20 and piece 30, 20 bytes go at once, then pieces of 30, 30 and 20,
    // each after a pause.
    for (size_t at = unpaced; at < size; at += reply.piece) {
      if (!Pause(reply.interval) || !SendAll(fd, data + at, std::min(reply.piece, size - at))) {
        return false;
      }
    }
  }
  if (reply.fillCount > 0) {
    // One chunk of at most 64 KiB is sent repeatedly, so a fill of gigabytes costs only this
    // buffer.
    const std::string chunk(std::min<size_t>(reply.fillCount, 64 * 1024), reply.fillByte);
    for (size_t left = reply.fillCount; left > 0;) {
      const size_t n = std::min(left, chunk.size());
      if (!SendAll(fd, chunk.data(), n)) return false;
      left -= n;
    }
  }
  return true;
}

void LoopbackServer::AcceptLoop() {
  while (!stopping_) {
    net::Watch fds[2] = {{listenFd_, net::kReadable, 0}, {wakeRead_, net::kReadable, 0}};
    int n = net::Poll(fds, 2, -1);
    if (n < 0) return;
    if (fds[1].revents != 0) return;
    const net::Socket fd = net::Accept(listenFd_);
    if (fd == net::kNoSocket) continue;
    {
      std::lock_guard lock(mutex_);
      // active_ rises before the thread exists, so Stop's wait can't see zero while a connection
      // is being handed over.
      ++active_;
    }
    try {
      std::thread([this, fd] {
        Serve(fd);
        std::lock_guard lock(mutex_);
        if (--active_ == 0) idle_.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // When no thread can be made, the socket is closed here and the count is undone.
      net::Close(fd);
      std::lock_guard lock(mutex_);
      if (--active_ == 0) idle_.notify_all();
    }
  }
}

void LoopbackServer::Serve(net::Socket fd) {
  Request request;
  // One deadline covers the whole head, not each read.
  const auto deadline = std::chrono::steady_clock::now() + kHeadTimeout;
  size_t headEnd = std::string::npos;
  char buffer[4096];
  // The size check runs before each read, so the head may pass kMaxHead by up to one buffer before
  // the loop gives up.
  while (headEnd == std::string::npos && request.head.size() <= kMaxHead) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!WaitFor(fd, net::kReadable, left)) {
      net::Close(fd);
      return;
    }
    const long long got = net::Receive(fd, buffer, sizeof buffer);
    if (got < 0 && net::WouldBlock()) continue;
    if (got <= 0) {
      net::Close(fd);
      return;
    }
    // The search restarts three bytes back, so a terminator split across reads is still found: a
    // head ending in CR LF CR, then a read starting with LF.
    const size_t searchFrom = request.head.size() < 3 ? 0 : request.head.size() - 3;
    request.head.append(buffer, static_cast<size_t>(got));
    headEnd = request.head.find("\r\n\r\n", searchFrom);
  }
  request.received = std::chrono::steady_clock::now();

  Reply reply;
  // No terminator within the limit: the reply is 431, and the handler is not called.
  if (headEnd == std::string::npos) {
    reply.bytes = "HTTP/1.0 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n\r\n";
  } else {
    // Bytes after the blank line, such as a body, are dropped. A request line with no blank leaves
    // target empty.
    request.head.resize(headEnd + 4);
    request.line = request.head.substr(0, request.head.find("\r\n"));
    const size_t first = request.line.find(' ');
    if (first != std::string::npos) {
      const size_t second = request.line.find(' ', first + 1);
      request.target = request.line.substr(
          first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    reply = handler_(request);
  }

  const bool sent = SendReply(fd, reply);
  // Shutting down the write side tells the client the reply is complete. A held connection skips
  // it and stays open.
  if (sent && !reply.holdOpen) net::ShutdownWrite(fd);
  // Read until the client closes, so that closing here does not reset the connection under bytes
  // the client has not read yet; a held connection waits here until the client gives up.
  const auto linger = reply.holdOpen ? std::chrono::milliseconds(24 * 3600 * 1000)
                                     : std::chrono::milliseconds(2000);
  const auto until = std::chrono::steady_clock::now() + linger;
  while (sent) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (!WaitFor(fd, net::kReadable, left)) break;
    const long long got = net::Receive(fd, buffer, sizeof buffer);
    if (got < 0 && net::WouldBlock()) continue;
    if (got <= 0) break;
  }
  net::Close(fd);
}

}  // namespace kw
