// Room for a long text to be copied into, made resident beforehand: memory touched for the first
// time costs about 3 us a page, so the room is made where that wait holds nobody up.
#pragma once

#include <atomic>
#include <cstddef>

#include "text/text.h"

namespace kw {

// Room of `capacity` bytes (an empty text) whose memory is resident: every page was written. Gives
// up early, returning less room, once `abandon` holds.
Text MakeRoom(size_t capacity, const std::atomic<bool>* abandon = nullptr);

}  // namespace kw
