/*
 * A fake search engine behind a LoopbackServer. Each request is logged under the mutex, wakes
 * WaitForRequests, and gets the reply served for its exact target or else the fallback, a 404 page
 * until ServeOthers replaces it. Page, Redirect, Raw and Related build replies as whole response
 * bytes.
 */
#include "testing/test_engine.h"

#include "demo/demo_pages.h"

namespace kw {

TestEngine::TestEngine() : others_(Page("", 404)) {
  server_ = std::make_unique<LoopbackServer>([this](const Request& r) { return Answer(r); });
}

TestEngine::~TestEngine() {
  server_->Stop();
}

TestEngine::Reply TestEngine::Answer(const Request& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  arrived_.notify_all();
  auto it = replies_.find(request.target);
  // Targets match whole, query included: "/web?query=a" and "/web?query=a&x=1" are separate keys.
  return it == replies_.end() ? others_ : it->second;
}

void TestEngine::Serve(const std::string& target, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[target] = std::move(reply);
}

void TestEngine::ServeKeyword(const Text& keyword, Reply reply) {
  // The keyword is joined unescaped, so it matches only a request target that carries it byte for
  // byte.
  Serve("/web?query=" + keyword, std::move(reply));
}

void TestEngine::ServeOthers(Reply reply) {
  std::lock_guard lock(mutex_);
  others_ = std::move(reply);
}

std::vector<TestEngine::Request> TestEngine::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> TestEngine::Targets() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> targets;
  for (const Request& r : requests_) targets.push_back(r.target);
  return targets;
}

bool TestEngine::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

TestEngine::Reply TestEngine::Page(const std::string& body, int status,
                                   const std::string& extraHeaders) {
  return Raw(HtmlResponse(status, body, extraHeaders));
}

TestEngine::Reply TestEngine::Redirect(const std::string& location, int status,
                                       const std::string& body) {
  // Redirect("/b", 302, "") sends status 302 with the header line "Location: /b" ending in CRLF
  // and an empty body.
  return Page(body, status, "Location: " + location + "\r\n");
}

TestEngine::Reply TestEngine::Raw(std::string bytes) {
  Reply reply;
  reply.bytes = std::move(bytes);
  return reply;
}

TestEngine::Reply TestEngine::Related(const std::vector<Text>& keywords) {
  return Page("<html><body><p>results</p>" + RelatedTable(keywords) + "</body></html>");
}

}  // namespace kw
