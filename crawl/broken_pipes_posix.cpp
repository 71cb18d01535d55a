/*
 * Ignores SIGPIPE process-wide, so a write to a dropped connection fails with EPIPE instead.
 */
#include <csignal>

#include "crawl/broken_pipes.h"

namespace kw {

void IgnoreBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace kw
