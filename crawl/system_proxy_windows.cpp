#include <windows.h>
#include <winhttp.h>

#include "crawl/system_proxy.h"

namespace kw {

namespace {

// A proxy list or bypass list of the settings: ASCII in practice; any other character can't
// name a host and becomes '?'.
std::string Narrow(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

}  // namespace

ProxySettings SystemProxy() {
  ProxySettings settings;
  settings.fromEnvironment = false;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return settings;  // no proxy set
  settings.proxy = Narrow(config.lpszProxy);
  settings.bypass = Narrow(config.lpszProxyBypass);
  if (config.lpszProxy) GlobalFree(config.lpszProxy);
  if (config.lpszProxyBypass) GlobalFree(config.lpszProxyBypass);
  if (config.lpszAutoConfigUrl) GlobalFree(config.lpszAutoConfigUrl);
  return settings;
}

}  // namespace kw
