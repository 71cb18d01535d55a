#include "core/app_state.h"

namespace kw {}  // namespace kw
