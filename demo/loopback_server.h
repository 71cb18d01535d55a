// A small HTTP server on 127.0.0.1 for the demo engine and the tests. One thread accepts; every
// connection gets a thread of its own that reads the request head, asks the handler for a reply
// and sends it exactly as given (it can also trickle it or keep the connection open on purpose).
// Every wait is bounded, and Stop ends all connections and returns when their threads are done.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "demo/sockets.h"

namespace kw {

class LoopbackServer {
 public:
  struct Request {
    std::string head;    // the raw bytes received: request line and headers, up to the blank line
    std::string line;    // the request line, without its CR LF
    std::string target;  // the bytes of the request line between its first and second blank
    std::chrono::steady_clock::time_point received;
  };

  struct Reply {
    std::string bytes;  // status line, headers and body, sent exactly as they stand
    // Sends the bytes in pieces of this size with a pause before each piece (0: all at once).
    size_t piece = 0;
    std::chrono::milliseconds interval{0};
    // The first this many bytes go at once, before the paced pieces (a head sent whole, a body
    // trickled after it).
    size_t unpaced = 0;
    // After the bytes, this many copies of fillByte, made while they are sent: a body of any
    // size costs the server no memory.
    size_t fillCount = 0;
    char fillByte = 'x';
    // After the bytes, keep the connection open until the client closes it or the server stops.
    bool holdOpen = false;
  };

  using Handler = std::function<Reply(const Request&)>;

  // Listens on 127.0.0.1:port (0: an ephemeral port). Throws std::system_error when it can't.
  explicit LoopbackServer(Handler handler, uint16_t port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }
  std::string host() const;  // "127.0.0.1:<port>"

  // Stops accepting, ends every open connection and waits for their threads. Idempotent.
  void Stop();

  // How long a connection may take to send its request head.
  static constexpr std::chrono::milliseconds kHeadTimeout{10000};
  // The largest request head read; a longer one is answered with 431.
  static constexpr size_t kMaxHead = 64 * 1024;

 private:
  void AcceptLoop();
  void Serve(net::Socket fd);
  // Waits until fd is ready for events or the server stops; false on stop, time-out or error.
  bool WaitFor(net::Socket fd, short events, std::chrono::milliseconds timeout) const;
  bool SendAll(net::Socket fd, const char* data, size_t size) const;
  // Sends the reply as it asks; false when the client or a stop ended it.
  bool SendReply(net::Socket fd, const Reply& reply) const;
  bool Pause(std::chrono::milliseconds duration) const;  // false when the server stops meanwhile

  Handler handler_;
  net::Socket listenFd_ = net::kNoSocket;
  net::Socket wakeRead_ = net::kNoSocket, wakeWrite_ = net::kNoSocket;  // readable once Stop began
  uint16_t port_ = 0;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  int active_ = 0;  // connection threads still running
  bool stopped_ = false;
};

}  // namespace kw
