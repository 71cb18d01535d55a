/*
 * Picks the proxy for one request and names it for the user. ProxyFor reads the system's list
 * ("host:port", or "scheme=host:port" entries) after checking loopback and the bypass list;
 * EnvironmentProxyFor follows libcurl's choice among the environment's variables and matches
 * no_proxy by domain suffix or IPv4 network; ProxyShownName cuts a proxy address down to
 * "host:port". The helpers split lists, match '*' patterns, and strip ports and IPv6 brackets. No
 * state is kept between calls.
 */
#include "crawl/system_proxy.h"

#include <cstdint>
#include <vector>

namespace kw {

namespace {

// Only ASCII letters change, so GBK or other non-ASCII bytes pass through untouched whatever the
// locale.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// The entries of a list separated by ';', ',' or blanks.
std::vector<std::string_view> Entries(std::string_view list) {
  // Runs of separators give no empty entries: "a;; b" yields "a" and "b", because a piece is kept
  // only when stop > i.
  std::vector<std::string_view> entries;
  size_t i = 0;
  while (i < list.size()) {
    const size_t end = list.find_first_of("; ,\t\r\n", i);
    const size_t stop = end == std::string_view::npos ? list.size() : end;
    if (stop > i) entries.push_back(list.substr(i, stop - i));
    i = stop + 1;
  }
  return entries;
}

// Whether text matches pattern, in which '*' stands for any run of bytes (letter case ignored).
bool Matches(std::string_view pattern, std::string_view text) {
  // On a mismatch the scan goes back to the last '*' and lets it swallow one more byte. For
  // "*.com" against "a.com": '*' first matches nothing, 'a' fails against '.', so the star takes
  // "a" and ".com" then matches.
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The host without its port and without the brackets of an IPv6 address.
std::string_view NameOf(std::string_view host) {
  // "[::1]:80" gives "::1"; an unclosed bracket leaves the host as it is.
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return close == std::string_view::npos ? host : host.substr(1, close - 1);
  }
  // "example.com:8080" gives "example.com".
  return host.substr(0, host.find(':'));
}

bool IsLoopback(std::string_view name) {
  const std::string n = Lowered(name);
  return n == "localhost" || n == "::1" || n.rfind("127.", 0) == 0;
}

bool Bypassed(std::string_view bypass, std::string_view host) {
  const std::string_view name = NameOf(host);
  for (std::string_view entry : Entries(bypass)) {
    if (Lowered(entry) == "<local>") {
      // Only names with neither a dot nor a colon count as local, so dotted names and IPv6
      // addresses never match "<local>".
      if (name.find('.') == std::string_view::npos && name.find(':') == std::string_view::npos) {
        return true;
      }
      continue;
    }
    if (const size_t scheme = entry.find("://"); scheme != std::string_view::npos) {
      entry.remove_prefix(scheme + 3);
    }
    // An entry with a port matches the host with that port; one without matches the name.
    const bool withPort = entry.find(':') != std::string_view::npos && entry.front() != '[';
    if (Matches(entry, withPort ? host : name)) return true;
  }
  return false;
}

// "host:port" as libcurl's proxy address for the given scheme of proxy.
std::string ProxyAddress(std::string_view server, std::string_view proxyScheme) {
  // An address that already names its scheme is kept as written.
  if (server.find("://") != std::string_view::npos) return std::string(server);
  return std::string(proxyScheme) + "://" + std::string(server);
}

// An IPv4 address as a number; false when text is none.
bool Ipv4(std::string_view text, uint32_t& address) {
  address = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t digits = 0;
    uint32_t part = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
      part = part * 10 + static_cast<uint32_t>(text[i++] - '0');
      ++digits;
    }
    if (digits == 0 || part > 255) return false;
    address = address << 8 | part;
    if (++parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  return i == text.size();
}

// Whether a no_proxy entry names the host's name (without port or brackets).
bool NoProxyNames(std::string_view entry, std::string_view name) {
  uint32_t address = 0;
  if (Ipv4(name, address)) {
    const size_t slash = entry.find('/');
    uint32_t net = 0;
    if (!Ipv4(entry.substr(0, slash), net)) return false;
    int bits = 32;
    if (slash != std::string_view::npos) {
      const std::string_view length = entry.substr(slash + 1);
      bits = 0;
      for (char c : length) {
        // Stops at once when the length already exceeds 32, so a long digit run can't overflow.
        if (c < '0' || c > '9' || bits > 32) return false;
        bits = bits * 10 + (c - '0');
      }
      if (length.empty() || bits > 32) return false;
      // A prefix length of 0 is taken as 32, a match of the whole address.
      if (bits == 0) bits = 32;
    }
    // A shift by 32 bits is undefined, so the full mask is set apart.
    const uint32_t mask = bits == 32 ? ~uint32_t{0} : ~(~uint32_t{0} >> bits);
    return (address & mask) == (net & mask);
  }
  if (!entry.empty() && entry.front() == '[' && entry.back() == ']') {
    entry = entry.substr(1, entry.size() - 2);
  }
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
  if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
  if (entry.empty() || entry.size() > name.size()) return false;
  if (Lowered(entry) != Lowered(name.substr(name.size() - entry.size()))) return false;
  // The match must start at a label boundary: "ample.com" does not match "example.com".
  return entry.size() == name.size() || name[name.size() - entry.size() - 1] == '.';
}

}  // namespace

std::string EnvironmentProxyFor(const ProxySettings& settings, bool https, std::string_view host) {
  std::string proxy = https ? settings.httpsProxy : settings.httpProxy;
  if (proxy.empty()) proxy = settings.allProxy;
  if (proxy.empty() || settings.noProxy == "*") return {};
  const std::string_view name = NameOf(host);
  for (std::string_view entry : Entries(settings.noProxy)) {
    if (NoProxyNames(entry, name)) return {};
  }
  return proxy;
}

std::string ProxyShownName(std::string_view proxy) {
  std::string_view scheme = "http";
  if (const size_t end = proxy.find("://"); end != std::string_view::npos) {
    scheme = proxy.substr(0, end);
    proxy.remove_prefix(end + 3);
  }
  // Path, query and fragment go first; then the last '@' ends any user name or password, even one
  // that holds '@'.
  proxy = proxy.substr(0, proxy.find_first_of("/?#"));
  if (const size_t at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
  std::string shown;
  if (proxy.empty()) return "?";
  for (char c : proxy) shown += c > 0x20 && c < 0x7F ? c : '?';
  const size_t close = shown.rfind(']');
  const size_t colon = shown.rfind(':');
  const bool hasPort = colon != std::string::npos &&
                       (close == std::string::npos || colon > close) &&
                       (shown.front() == '[' || shown.find(':') == colon);  // not a bare IPv6
  if (!hasPort) shown += Lowered(scheme) == "https" ? ":443" : ":1080";
  return shown;
}

std::string ProxyFor(const ProxySettings& settings, bool https, std::string_view host) {
  if (settings.proxy.empty() || IsLoopback(NameOf(host)) || Bypassed(settings.bypass, host)) {
    return {};
  }
  std::string forAll, forScheme, socks;
  // The first entry of each kind wins; the scheme's own entry comes before a bare "host:port", and
  // a socks entry, taken as socks4, comes last.
  for (std::string_view entry : Entries(settings.proxy)) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (forAll.empty()) forAll = ProxyAddress(entry, "http");
      continue;
    }
    const std::string scheme = Lowered(entry.substr(0, equals));
    const std::string_view server = entry.substr(equals + 1);
    if (server.empty()) continue;
    if (scheme == (https ? "https" : "http") && forScheme.empty()) {
      forScheme = ProxyAddress(server, "http");
    } else if (scheme == "socks" && socks.empty()) {
      socks = ProxyAddress(server, "socks4");
    }
  }
  if (!forScheme.empty()) return forScheme;
  if (!forAll.empty()) return forAll;
  return socks;
}

}  // namespace kw
