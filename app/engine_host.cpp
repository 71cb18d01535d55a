/*
 * Returns the engine host fixed at build time: the KW_ENGINE_HOST macro from build_config.h.
 */
#include "app/engine_host.h"

#include "build_config.h"

namespace kw {

Text EngineHost() {
  return KW_ENGINE_HOST;
}

}  // namespace kw
