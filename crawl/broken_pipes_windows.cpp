#include "crawl/broken_pipes.h"

namespace kw {

void IgnoreBrokenPipes() {}

}  // namespace kw
