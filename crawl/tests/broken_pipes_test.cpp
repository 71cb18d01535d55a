// On Linux a server that drops a connection raises SIGPIPE in the writing process: the HTTP
// client's start makes the process ignore it, once.
#include <gtest/gtest.h>

#include <csignal>

#include "crawl/search_request.h"

namespace kw {
namespace {

TEST(HttpClient, InitIgnoresSigpipeOnce) {
  EXPECT_TRUE(InitHttpClient());
  EXPECT_TRUE(InitHttpClient());
  struct sigaction current {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace kw
