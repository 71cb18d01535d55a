/*
 * Returns the search engine's host fixed by the build; the build fails without KW_ENGINE_HOST.
 */
#include "crawl/engine_host.h"

#ifndef KW_ENGINE_HOST
#error "KW_ENGINE_HOST must name the search engine's host (set by the build)"
#endif

namespace kw {

Text EngineHost() {
  return KW_ENGINE_HOST;
}

}  // namespace kw
