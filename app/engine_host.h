// The search engine the crawl asks: host or host:port, fixed when the tool is built (the CMake
// cache variable ENGINE_HOST). Nothing a user can set changes it.
#pragma once

#include "core/text.h"

namespace kw {

Text EngineHost();

}  // namespace kw
