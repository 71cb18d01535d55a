// The search engine the crawl asks when data\engine.txt names none: host or host:port (also after
// http:// or https://), fixed when the tool is built (the CMake cache variable KW_ENGINE_HOST).
#pragma once

#include "text/text.h"

namespace kw {

Text EngineHost();

}  // namespace kw
