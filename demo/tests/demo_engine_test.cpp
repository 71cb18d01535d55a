// The demo engine's pages must be what the crawl expects: its related keywords come out of the
// page exactly, the same every time, and a deep crawl of them stays within bounds.
#include <gtest/gtest.h>

#include <set>

#include "crawl/extraction.h"
#include "crawl/search_request.h"
#include "demo/demo_pages.h"
#include "demo/loopback_server.h"
#include "testing/text_support.h"
#include "text/gbk.h"

namespace kw {
namespace {

Text Joined(const std::vector<Text>& keywords) {
  Text text;
  for (const Text& k : keywords) text += k + "\r\n";
  return text;
}

TEST(DemoEngine, RelatedKeywordsAreDeterministicAndExtractable) {
  for (const Text& keyword : {Gbk("手机"), Gbk("手机价格"), Text("laptop"), Gbk("a&b<c>\"d\"")}) {
    const std::vector<Text> related = DemoRelated(keyword);
    EXPECT_EQ(related, DemoRelated(keyword));
    EXPECT_GE(related.size(), 8u);
    EXPECT_LE(related.size(), 10u);
    EXPECT_EQ(std::set<Text>(related.begin(), related.end()).size(), related.size());
    for (const Text& r : related) EXPECT_NE(r, keyword);
    if (FindText(keyword, "<") != -1) continue;  // its link texts are escaped HTML
    const Extraction e = ExtractRelated(ResultPage(keyword, related));
    EXPECT_TRUE(e.found) << GbkToUtf8(keyword);
    EXPECT_EQ(e.keywords, Joined(related)) << GbkToUtf8(keyword);
  }
  EXPECT_TRUE(DemoRelated("").empty());
}

TEST(DemoEngine, KeywordsStayShortOverManyLevels) {
  // Four levels from one seed: no keyword grows beyond the seed and two modifiers.
  std::vector<Text> level = {Gbk("手机")};
  std::set<Text> seen;
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<Text> next;
    for (const Text& k : level) {
      for (const Text& r : DemoRelated(k)) {
        EXPECT_LE(r.size(), Gbk("手机").size() + 2 * Gbk("哪个好").size()) << GbkToUtf8(r);
        if (seen.insert(r).second) next.push_back(r);
      }
    }
    level = std::move(next);
  }
  EXPECT_GT(seen.size(), 100u);
}

TEST(DemoEngine, AnswersQueriesOverHttp) {
  LoopbackServer server([](const LoopbackServer::Request& r) {
    return LoopbackServer::Reply{DemoResponse(r.target)};
  });
  const Text keyword = Gbk("笔记本 电脑");  // the blank travels as %20 and is decoded
  const Extraction e = ExtractRelated(FetchResultPage(server.host(), keyword));
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.keywords, Joined(DemoRelated(keyword)));
  // '&' ends the query, as on any engine.
  EXPECT_EQ(ExtractRelated(FetchResultPage(server.host(), "ab&page=2")).keywords,
            Joined(DemoRelated("ab")));
  EXPECT_NE(HttpGet("http://" + server.host() + "/").find("<form"), std::string::npos);
  EXPECT_EQ(DemoResponse("/elsewhere").substr(0, 12), "HTTP/1.0 404");
  EXPECT_FALSE(ExtractRelated(FetchResultPage(server.host(), "")).found);
}

}  // namespace
}  // namespace kw
