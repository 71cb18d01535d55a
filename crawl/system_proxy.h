// The proxy a request goes through. On Linux it is the environment's (http_proxy, https_proxy,
// no_proxy), which libcurl reads itself; on Windows it is the manual proxy of the system's
// settings with its bypass list, read afresh for every request as the system's own clients do.
#pragma once

#include <string>
#include <string_view>

namespace kw {

struct ProxySettings {
  // The environment decides (Linux): the request sets no proxy of its own.
  bool fromEnvironment = true;
  // The system's proxy list: "host:port" for every scheme, or entries such as
  // "http=host:port;https=host:port;socks=host:port"; empty: no proxy.
  std::string proxy;
  // The hosts asked directly, separated by ';' or blanks: names, addresses and patterns with '*'
  // ("*.example.com", "10.*"), and "<local>" for every name without a dot.
  std::string bypass;
  // When the environment decides: its variables as libcurl reads them ("" when unset).
  std::string httpProxy;   // http_proxy (only in lower case)
  std::string httpsProxy;  // https_proxy, else HTTPS_PROXY
  std::string allProxy;    // all_proxy, else ALL_PROXY
  std::string noProxy;     // no_proxy, else NO_PROXY
};

// The system's settings now (one file per platform).
ProxySettings SystemProxy();

// The proxy for a request to host (as written in the address, with its port if any) over http or
// https, as libcurl takes it ("http://host:port", "socks4://host:port"), or "" for a direct
// connection. Loopback hosts (localhost, 127.*, [::1]) are always asked directly.
std::string ProxyFor(const ProxySettings& settings, bool https, std::string_view host);

// The proxy libcurl takes from the environment's variables for a request to host over http or
// https, as the variable writes it, or "" when the request goes direct: the scheme's variable,
// else all_proxy, unless no_proxy is "*" or names the host, a domain it lies in or its address
// (with a CIDR prefix length where one is given).
std::string EnvironmentProxyFor(const ProxySettings& settings, bool https, std::string_view host);

// A proxy as the user is told of it: "host:port", the port libcurl takes when none is written
// (1080, or 443 for an https proxy), never the scheme, user name or password. Bytes that are not
// printable ASCII become '?'.
std::string ProxyShownName(std::string_view proxy);

}  // namespace kw
