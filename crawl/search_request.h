// The request to the search engine: one HTTP or HTTPS GET per keyword on libcurl. Whatever
// arrived is the page, also when the request failed; the failure and the status code come with it
// so that the crawl can tell a failed request from a page without related searches.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "core/text.h"
#include "crawl/engine_setting.h"

namespace kw {

// "http://" + host + "/web?query=" + the keyword's bytes as they stand.
Text QueryAddress(const Text& host, const Text& keyword);
// The same for an engine, "https://" when it is asked over TLS.
Text QueryAddress(const Engine& engine, const Text& keyword);

// Why a request failed: it did not get a whole response.
enum class RequestFailure {
  None,
  NotResolved,       // the host name did not resolve
  Refused,           // no connection (refused, unreachable)
  ConnectTimedOut,   // no connection within the connect time-out
  ReadTimedOut,      // connected, but the response stalled or took too long
  Tls,               // the TLS handshake failed
  Certificate,       // the server's certificate did not check out
  CutShort,          // the connection was lost before the response ended
  TooManyRedirects,  // more redirects than the limit
  BadRedirect,       // a redirect to an address that is neither http nor https
  Other,             // anything else (a malformed response, no memory, oversized headers)
};

struct HttpResponse {
  std::string body;  // what arrived of the last response's body, whatever its status
  long status = 0;   // the last response's status code; 0 when none arrived
  RequestFailure failure = RequestFailure::None;
};

// The body of the response to one GET of the address, whatever its status; the bytes received
// so far when the request fails; empty when the address can't be split, its host is longer than
// 255 bytes or its path-with-query longer than 2047 bytes (then nothing is sent). '#' and what
// follows it are not sent. Bytes a request line can't carry (below 0x21, and 0x7F) are sent
// percent-encoded, every other byte raw, so a keyword can never add a header or a request.
// Redirects (http and https only) are followed; the body of the last response is the result.
// An https server's certificate is checked against the system's trust store, or against the PEM
// file of CA certificates that SSL_CERT_FILE names when it is set. The system's proxy is used: on
// Linux the http_proxy, https_proxy and no_proxy environment, on Windows the proxy of the
// system's settings. An address that is never sent is no failure: its response is empty.
HttpResponse HttpFetch(const Text& address);
// HttpFetch(address).body.
std::string HttpGet(const Text& address);

// BytesToText(HttpGet(QueryAddress(host, keyword))).
Text FetchResultPage(const Text& host, const Text& keyword);

// The page for a keyword as the crawl gets it: its text (BytesToText of the body), the status
// code and the failure.
struct ResultPage {
  Text text;
  long status = 0;
  RequestFailure failure = RequestFailure::None;
};
ResultPage FetchResultPage(const Engine& engine, const Text& keyword);

// Prepares the HTTP client for the whole process, once; later calls return at once. HttpGet calls
// it itself, and main may call it early, before any thread runs. It also makes the process ignore
// SIGPIPE, so a server that drops a connection can't end it. False when the client is unusable.
bool InitHttpClient();

// The bounds every request runs under, so that a broken or hostile engine can neither hang a
// crawl level nor exhaust memory.
struct HttpLimits {
  std::chrono::milliseconds connectTimeout{30000};
  // A request that receives fewer than lowSpeedBytes bytes per second for lowSpeedTime ends
  // with what it received.
  long lowSpeedBytes = 1;
  std::chrono::seconds lowSpeedTime{60};
  // The longest a whole request may take, redirects included.
  std::chrono::milliseconds totalTimeout{300000};
  long maxRedirects = 20;
  // The bytes of a body up to this size are the page; the rest is not read.
  size_t maxBodyBytes = size_t{32} << 20;
  // Response headers of all responses of one request together; more ends the request.
  size_t maxHeaderBytes = size_t{1} << 20;
};

// The limits in force. The tool always runs with the defaults; only tests change them, through
// ScopedHttpLimits, to try a misbehaving engine in seconds instead of minutes.
HttpLimits CurrentHttpLimits();

class ScopedHttpLimits {
 public:
  explicit ScopedHttpLimits(const HttpLimits& limits);
  ~ScopedHttpLimits();
  ScopedHttpLimits(const ScopedHttpLimits&) = delete;
  ScopedHttpLimits& operator=(const ScopedHttpLimits&) = delete;

 private:
  HttpLimits saved_;
};

}  // namespace kw
