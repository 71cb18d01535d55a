// The request to the search engine: one HTTP or HTTPS GET per keyword on libcurl. Whatever
// arrived is the page, also when the request failed; the failure and the status code come with it
// so that the crawl can tell a failed request from a page without related searches.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "crawl/engine_setting.h"
#include "text/text.h"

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
  // A redirect to an address that is neither http nor https, or from https back to plain http.
  BadRedirect,
  // The proxy's faults (the response names the proxy):
  ProxyNotResolved,  // the proxy's host name did not resolve
  ProxyUnreachable,  // no connection to the proxy (refused, unreachable)
  ProxyTimedOut,     // no connection to the proxy within the connect time-out
  ProxyLogin,        // the proxy asks for a login (407)
  ProxyRefused,      // the proxy did not open the way to the engine (its status, if any)
  Compressed,  // the page came compressed (Content-Encoding), though no compression was asked for
  Other,       // anything else (a malformed response, no memory, oversized headers)
};

struct HttpResponse {
  std::string body;  // what arrived of the last response's body, whatever its status
  // The last response's status code, the proxy's when it refused to open a tunnel; 0 when none
  // arrived.
  long status = 0;
  RequestFailure failure = RequestFailure::None;
  // The proxy the request went through at its end, as ProxyShownName tells it ("host:port"); ""
  // when it went direct.
  std::string proxy;
  // For RequestFailure::Compressed: the page's Content-Encoding (printable ASCII, at most 40
  // bytes).
  std::string encoding;
};

// The body of the response to one GET of the address, whatever its status; the bytes received
// so far when the request fails; empty when the address can't be split, its host is longer than
// 255 bytes or its path-with-query longer than 2047 bytes (then nothing is sent). '#' and what
// follows it are not sent. Bytes a request line can't carry (below 0x21, and 0x7F) are sent
// percent-encoded, every other byte raw, so a keyword can never add a header or a request.
// Redirects (http and https only) are followed; the body of the last response is the result. Once
// the request has reached https it never follows a redirect to plain http. No compression is
// asked for: a page that comes compressed all the same is a failure that names its encoding.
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
  std::string proxy;
  std::string encoding;
};
ResultPage FetchResultPage(const Engine& engine, const Text& keyword);

// Why no request could check a certificate, told before a crawl starts: SSL_CERT_FILE names a
// file that can't be read, or one without a PEM certificate in its first megabyte. The words
// name the variable and the file (GBK); empty when SSL_CERT_FILE is unset or its file serves.
Text CertificateFileProblem();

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
