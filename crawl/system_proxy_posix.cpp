#include <cstdlib>

#include "crawl/system_proxy.h"

namespace kw {

namespace {

// The first of the variables that is set and not empty.
std::string Variable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return {};
}

}  // namespace

ProxySettings SystemProxy() {
  // The environment's, which libcurl reads for every request; kept here to name the proxy.
  ProxySettings settings;
  settings.httpProxy = Variable({"http_proxy"});
  settings.httpsProxy = Variable({"https_proxy", "HTTPS_PROXY"});
  settings.allProxy = Variable({"all_proxy", "ALL_PROXY"});
  settings.noProxy = Variable({"no_proxy", "NO_PROXY"});
  return settings;
}

}  // namespace kw
