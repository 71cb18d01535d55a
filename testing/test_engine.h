// A scripted search engine for tests: an HTTP server on 127.0.0.1 (ephemeral port) that answers
// each request target with the reply a test set for it and records every request exactly as it
// arrived. Replies can be GBK pages with any status, redirects, raw bytes (a body cut short, a
// NUL inside), trickled slowly, held open without an end, or bodies of any size made while sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo/loopback_server.h"
#include "text/text.h"

namespace kw {

class TestEngine {
 public:
  using Reply = LoopbackServer::Reply;
  using Request = LoopbackServer::Request;

  TestEngine();  // listening at once
  ~TestEngine();

  std::string host() const { return server_->host(); }  // "127.0.0.1:<port>"
  uint16_t port() const { return server_->port(); }

  // The reply to the request target (exact bytes, e.g. "/web?query=abc").
  void Serve(const std::string& target, Reply reply);
  // The reply to "/web?query=" + keyword.
  void ServeKeyword(const Text& keyword, Reply reply);
  // The reply to every target no Serve named (by default a 404 with an empty body).
  void ServeOthers(Reply reply);

  std::vector<Request> Requests() const;
  std::vector<std::string> Targets() const;  // the request targets, in order of arrival
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

  void Stop() { server_->Stop(); }

  // A whole response with a body, for example Page(Gbk("..."), 404).
  static Reply Page(const std::string& body, int status = 200,
                    const std::string& extraHeaders = "");
  // A redirect to location, with a body of its own.
  static Reply Redirect(const std::string& location, int status = 302,
                        const std::string& body = "moved");
  // Exactly these bytes, then the connection closes.
  static Reply Raw(std::string bytes);
  // A result page whose related-searches table links these keywords (GBK), in the engine's markup.
  static Reply Related(const std::vector<Text>& keywords);

 private:
  Reply Answer(const Request& request);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::map<std::string, Reply> replies_;
  Reply others_;
  std::vector<Request> requests_;
  std::unique_ptr<LoopbackServer> server_;  // last: stopped before the script goes
};

}  // namespace kw
