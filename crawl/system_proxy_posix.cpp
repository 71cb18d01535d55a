#include "crawl/system_proxy.h"

namespace kw {

ProxySettings SystemProxy() {
  return {};  // the environment's, which libcurl reads for every request
}

}  // namespace kw
