#include "crawl/search_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "crawl/broken_pipes.h"
#include "crawl/certificate_file.h"
#include "crawl/system_proxy.h"
#include "text/gbk.h"

namespace kw {

namespace {

constexpr size_t kMaxHost = 255;
constexpr size_t kMaxPathWithQuery = 2047;
constexpr size_t kMaxReserve = size_t{1} << 20;  // the most a Content-Length makes us reserve
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr size_t kMaxEncodingShown = 40;
constexpr size_t kCertificateFileLook = size_t{1} << 20;  // where a CA file's first PEM must be

std::mutex limitsMutex;
HttpLimits limits;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A byte a request line can't carry as it stands: blanks, controls (a lone CR or LF among them)
// and DEL. Bytes of 0x80 and above are carried raw.
bool NeedsEscape(unsigned char c) {
  return c < 0x21 || c == 0x7F;
}

std::string EscapeUnsendable(std::string_view bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The address as libcurl gets it: split into scheme, user info, host, port and path-with-query
// and checked, the fragment dropped and the bytes a request line can't carry escaped. Nothing
// when the address can't be split or a part is too long.
std::optional<std::string> RequestUrl(std::string_view address) {
  const size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = address.substr(0, schemeEnd);
  if (!EqualsNoCase(scheme, "http") && !EqualsNoCase(scheme, "https")) return std::nullopt;

  std::string_view rest = address.substr(schemeEnd + 3);
  const size_t authorityEnd = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view pathWithQuery =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  const size_t at = authority.rfind('@');
  const std::string_view userInfo =
      at == std::string_view::npos ? std::string_view() : authority.substr(0, at);
  const std::string_view hostPort =
      at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view host = hostPort, port;
  if (!hostPort.empty() && hostPort.front() == '[') {  // an IPv6 literal: [::1]:80
    const size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = hostPort.substr(0, close + 1);
    std::string_view after = hostPort.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const size_t colon = hostPort.rfind(':'); colon != std::string_view::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  if (host.empty() || host.size() > kMaxHost) return std::nullopt;
  for (char c : host) {
    if (NeedsEscape(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (hostPort.size() > host.size()) {  // a port was written: it must be a port
    if (!AllDigits(port) || port.size() > 5 || std::stoi(std::string(port)) < 1 ||
        std::stoi(std::string(port)) > 65535) {
      return std::nullopt;
    }
  }
  if (pathWithQuery.size() > kMaxPathWithQuery) return std::nullopt;
  pathWithQuery = pathWithQuery.substr(0, pathWithQuery.find('#'));

  std::string url(scheme);
  url += "://";
  if (!userInfo.empty()) {
    url += EscapeUnsendable(userInfo);
    url += '@';
  }
  url += hostPort;
  if (pathWithQuery.empty() || pathWithQuery.front() != '/') url += '/';
  url += EscapeUnsendable(pathWithQuery);
  return url;
}

// The host of a request address as a proxy's bypass list names it, and whether it is https.
void HostOf(std::string_view url, bool& https, std::string_view& host) {
  https = EqualsNoCase(url.substr(0, url.find("://")), "https");
  std::string_view rest = url.substr(url.find("://") + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  host = rest;
}

// What one request collects, handed to libcurl's callbacks.
struct Transfer {
  CURL* handle = nullptr;
  std::string body;
  size_t maxBody = 0;
  size_t headerBytes = 0;
  size_t maxHeaders = 0;
  bool reserved = false;
  bool outOfMemory = false;
  bool bodyCapped = false;  // the body reached its cap: the rest was not read on purpose
  bool headersCapped = false;
  // The last response's head ended with its blank line: a connection closed inside a head gives
  // libcurl no error of its own.
  bool headEnded = false;
  long status = 0;            // of the response whose head is arriving
  bool reachedHttps = false;  // a response came over https
  bool downgrade = false;     // a redirect from https to plain http ended the request
  std::string encoding;       // the Content-Encoding of the response whose head is arriving
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The value of a header line when it is the named header, else nothing.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':' ||
      !EqualsNoCase(line.substr(0, name.size()), name)) {
    return std::nullopt;
  }
  return Trimmed(line.substr(name.size() + 1));
}

// Whether a Location leads to plain http: its scheme, if it has one, is "http" (a relative one
// keeps the scheme of the address it came from).
bool LeadsToPlainHttp(std::string_view location) {
  const size_t colon = location.find(':');
  if (colon == std::string_view::npos) return false;
  return EqualsNoCase(location.substr(0, colon), "http");
}

// Whether a Content-Encoding changes the bytes: any coding but "identity".
bool Encodes(std::string_view codings) {
  size_t i = 0;
  while (i <= codings.size()) {
    const size_t end = std::min(codings.find(',', i), codings.size());
    const std::string_view coding = Trimmed(codings.substr(i, end - i));
    if (!coding.empty() && !EqualsNoCase(coding, "identity")) return true;
    i = end + 1;
  }
  return false;
}

// A text from the server as a status may show it: printable ASCII, bounded.
std::string Shown(std::string_view text, size_t max) {
  std::string out;
  for (char c : text.substr(0, max)) out += c >= 0x20 && c < 0x7F ? c : '?';
  if (text.size() > max) out += "...";
  return out;
}

// The failure of a request that went through a proxy, when the proxy is the one at fault.
RequestFailure ProxyFailureOf(CURLcode code, const Transfer& t, bool https, long& status) {
  long tunnel = 0;
  curl_easy_getinfo(t.handle, CURLINFO_HTTP_CONNECTCODE, &tunnel);
  if (tunnel != 0 && (tunnel < 200 || tunnel > 299)) {
    status = tunnel;
    return tunnel == 407 ? RequestFailure::ProxyLogin : RequestFailure::ProxyRefused;
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      return RequestFailure::ProxyNotResolved;
    case CURLE_COULDNT_CONNECT:
      return RequestFailure::ProxyUnreachable;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(t.handle, CURLINFO_CONNECT_TIME_T, &connected);
      return connected > 0 ? RequestFailure::None : RequestFailure::ProxyTimedOut;
    }
    case CURLE_PROXY:  // a SOCKS proxy's refusal
      return RequestFailure::ProxyRefused;
    case CURLE_OK:
      // Only a proxy asks for its login; over plain http its answer is the response.
      return !https && status == 407 && t.headEnded ? RequestFailure::ProxyLogin
                                                    : RequestFailure::None;
    default:
      return RequestFailure::None;
  }
}

RequestFailure FailureOf(CURLcode code, const Transfer& t) {
  if (t.downgrade) return RequestFailure::BadRedirect;
  switch (code) {
    case CURLE_OK:
      return t.headEnded ? RequestFailure::None : RequestFailure::CutShort;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return RequestFailure::NotResolved;
    case CURLE_COULDNT_CONNECT:
      return RequestFailure::Refused;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(t.handle, CURLINFO_CONNECT_TIME_T, &connected);
      return connected > 0 ? RequestFailure::ReadTimedOut : RequestFailure::ConnectTimedOut;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
      return RequestFailure::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return RequestFailure::Tls;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return RequestFailure::CutShort;
    case CURLE_TOO_MANY_REDIRECTS:
      return RequestFailure::TooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: {
      // A redirect to another scheme or to an address that can't be parsed (file://C:\... on
      // Windows); else a reply that is no HTTP (HTTP/0.9 is refused). The address asked first
      // was checked before the request, so a malformed one after a 3xx is the redirect's.
      long status = 0;
      curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
      return status >= 300 && status < 400 ? RequestFailure::BadRedirect : RequestFailure::Other;
    }
    case CURLE_WRITE_ERROR:
      // The body's cap ends a page on purpose; the headers' cap and a lack of memory don't.
      return t.bodyCapped && !t.headersCapped && !t.outOfMemory ? RequestFailure::None
                                                                : RequestFailure::Other;
    default:
      return RequestFailure::Other;
  }
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    if (!t.reserved) {
      // The declared length sizes the buffer, so a page normally arrives without regrowing.
      t.reserved = true;
      curl_off_t declared = -1;
      if (curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
          declared > 0) {
        t.body.reserve(std::min({static_cast<size_t>(declared), t.maxBody, kMaxReserve}));
      }
    }
    const size_t room = t.maxBody - t.body.size();
    if (n > room) {
      t.body.append(data, room);
      t.bodyCapped = true;
      return 0;  // the body reached its cap: the bytes up to it are the page
    }
    t.body.append(data, n);
    return n;
  } catch (const std::bad_alloc&) {
    t.outOfMemory = true;
    return 0;
  }
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  t.headerBytes += n;
  const std::string_view line(data, n);
  if (t.headerBytes > t.maxHeaders) {
    t.headersCapped = true;
    return 0;
  }
  if (line.substr(0, 5) == "HTTP/") {
    t.headEnded = false;
    t.encoding.clear();
    t.status = 0;
    const size_t blank = line.find(' ');
    if (blank != std::string_view::npos && blank + 4 <= line.size() &&
        AllDigits(line.substr(blank + 1, 3))) {
      t.status = std::stol(std::string(line.substr(blank + 1, 3)));
    }
    const char* url = nullptr;
    curl_easy_getinfo(t.handle, CURLINFO_EFFECTIVE_URL, &url);
    if (url && EqualsNoCase(std::string_view(url).substr(0, 8), "https://")) t.reachedHttps = true;
  } else if (line == "\r\n" || line == "\n") {
    t.headEnded = true;
  } else if (const auto location = HeaderValue(line, "Location")) {
    // Once the request has reached https, a way back to plain http is not taken.
    if (t.status >= 300 && t.status < 400 && t.reachedHttps && LeadsToPlainHttp(*location)) {
      t.downgrade = true;
      return 0;
    }
  } else if (const auto coding = HeaderValue(line, "Content-Encoding")) {
    if (!t.encoding.empty()) t.encoding += ", ";
    t.encoding += *coding;
  }
  return n;
}

std::once_flag initOnce;
bool initOk = false;

}  // namespace

bool InitHttpClient() {
  std::call_once(initOnce, [] {
    IgnoreBrokenPipes();
    initOk = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return initOk;
}

HttpLimits CurrentHttpLimits() {
  std::lock_guard lock(limitsMutex);
  return limits;
}

ScopedHttpLimits::ScopedHttpLimits(const HttpLimits& replacement) {
  std::lock_guard lock(limitsMutex);
  saved_ = limits;
  limits = replacement;
}

ScopedHttpLimits::~ScopedHttpLimits() {
  std::lock_guard lock(limitsMutex);
  limits = saved_;
}

Text QueryAddress(const Text& host, const Text& keyword) {
  return "http://" + host + "/web?query=" + keyword;
}

Text QueryAddress(const Engine& engine, const Text& keyword) {
  return (engine.https ? "https://" : "http://") + engine.host + "/web?query=" + keyword;
}

std::string HttpGet(const Text& address) {
  return HttpFetch(address).body;
}

HttpResponse HttpFetch(const Text& address) {
  HttpResponse response;
  if (address.empty()) return response;
  const std::optional<std::string> url = RequestUrl(address);
  if (!url) return response;
  response.failure = RequestFailure::Other;
  if (!InitHttpClient()) return response;
  const HttpLimits bounds = CurrentHttpLimits();

  std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return response;
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
      curl_slist_append(nullptr, "Accept: */*"), curl_slist_free_all);
  if (!headers) return response;

  Transfer t;
  t.handle = handle.get();
  t.maxBody = bounds.maxBodyBytes;
  t.maxHeaders = bounds.maxHeaderBytes;

  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url->c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, bounds.maxRedirects);
  // Every request on a connection of its own, closed when it is done.
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  // The system's proxy: the environment's, which libcurl reads itself, or the one the system's
  // settings name for this host ("" goes direct; libcurl then reads no environment).
  const ProxySettings proxy = SystemProxy();
  std::string proxyAddress;
  if (!proxy.fromEnvironment) {
    bool https = false;
    std::string_view host;
    HostOf(*url, https, host);
    proxyAddress = ProxyFor(proxy, https, host);
    curl_easy_setopt(h, CURLOPT_PROXY, proxyAddress.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  }
  // Certificates are always checked (libcurl's default, stated here so that it stays so): against
  // the system's store, or only against the CA certificates of the file SSL_CERT_FILE names. A
  // revocation list that can't be reached does not fail the request, as in the system's own
  // clients; a revoked certificate does.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  const CertificateFile caFile = CertificateFileSetting();
  if (!caFile.path.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile.path.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  // No signals (the process has threads).
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(bounds.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, bounds.lowSpeedBytes);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(bounds.lowSpeedTime.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(bounds.totalTimeout.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);

  // Whichever way the transfer ends, the bytes received are the page.
  const CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);

  // The proxy of the request's last address: the one the settings name for every address, or
  // the environment's for this one (libcurl chooses it afresh after each redirect).
  const char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  bool lastHttps = false;
  std::string_view lastHost;
  HostOf(effective ? std::string_view(effective) : std::string_view(*url), lastHttps, lastHost);
  const std::string usedProxy =
      proxy.fromEnvironment ? EnvironmentProxyFor(proxy, lastHttps, lastHost) : proxyAddress;
  if (!usedProxy.empty()) response.proxy = ProxyShownName(usedProxy);

  response.failure = RequestFailure::None;
  if (!usedProxy.empty()) {
    response.failure = ProxyFailureOf(code, t, lastHttps, response.status);
  }
  if (response.failure == RequestFailure::None) response.failure = FailureOf(code, t);
  if (!t.outOfMemory) response.body = std::move(t.body);
  if (response.failure == RequestFailure::None && !response.body.empty() && Encodes(t.encoding)) {
    response.failure = RequestFailure::Compressed;
    response.encoding = Shown(t.encoding, kMaxEncodingShown);
  }
  return response;
}

Text FetchResultPage(const Text& host, const Text& keyword) {
  return BytesToText(HttpGet(QueryAddress(host, keyword)));
}

ResultPage FetchResultPage(const Engine& engine, const Text& keyword) {
  HttpResponse response = HttpFetch(QueryAddress(engine, keyword));
  ResultPage page;
  page.text = BytesToText(std::move(response.body));
  page.status = response.status;
  page.failure = response.failure;
  page.proxy = std::move(response.proxy);
  page.encoding = std::move(response.encoding);
  return page;
}

Text CertificateFileProblem() {
  const CertificateFile file = CertificateFileSetting();
  if (file.path.empty()) return {};
  const Text named = Gbk("环境变量 SSL_CERT_FILE 指定的证书文件 ") + file.shown;
  std::string start;
  if (!ReadCertificateFileStart(file.path, start, kCertificateFileLook)) {
    return named + Gbk(" 无法读取");
  }
  const size_t begin = start.find("-----BEGIN ");
  if (begin == std::string::npos || start.find("CERTIFICATE-----", begin) == std::string::npos) {
    return named + Gbk(" 里没有证书");
  }
  return {};
}

}  // namespace kw
