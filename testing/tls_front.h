// HTTPS for tests on Linux (OpenSSL): a test CA and server certificates made at run time, and a
// TLS front on 127.0.0.1 that serves a plain loopback server (a TestEngine, the demo engine) over
// TLS with such a certificate: it takes one request per connection, hands it to the server and
// sends back what the server answers. Every wait is bounded; Stop ends every connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kw {

struct TestCertificate {
  std::string certPem, keyPem;
};

// A CA and a server certificate it signed for 127.0.0.1, ::1, localhost and the given name, valid
// from an hour ago for two days; and a self-signed server certificate for the same names.
struct TestCertificates {
  TestCertificate ca, server, selfSigned;
};
TestCertificates MakeTestCertificates(const std::string& serverName = "kw-engine.test");

class TlsFront {
 public:
  // Listens at once on an ephemeral port; throws std::runtime_error when it can't.
  TlsFront(uint16_t backendPort, const TestCertificate& certificate);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  uint16_t port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // Connections whose TLS handshake the client broke off (it did not trust the certificate).
  int refusedHandshakes() const { return refused_.load(); }
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);

  uint16_t backendPort_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listenFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> refused_{0};
  std::mutex mutex_;
  std::vector<int> open_;  // connections being served
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace kw
