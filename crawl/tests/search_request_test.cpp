// What goes on the wire for a keyword, and what comes back as the page whatever the engine does.
#include "crawl/search_request.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "demo/sockets.h"
#include "testing/test_engine.h"
#include "text/gbk.h"

namespace kw {
namespace {

const std::string kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

class SearchRequestTest : public ::testing::Test {
 protected:
  // The head libcurl must send for a request target, byte for byte.
  std::string Head(const std::string& target) const {
    return "GET " + target + " HTTP/1.0\r\nHost: " + engine.host() +
           "\r\nUser-Agent: " + kUserAgent + "\r\nAccept: */*\r\n\r\n";
  }
  std::string Get(const std::string& path) { return HttpGet("http://" + engine.host() + path); }

  TestEngine engine;
};

TEST_F(SearchRequestTest, RequestLineCarriesTheKeywordsBytes) {
  struct Case {
    Text keyword;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"abc", "/web?query=abc"},
      {Gbk("手机"), "/web?query=\xCA\xD6\xBB\xFA"},  // raw GBK, not percent-encoded
      {"a&b", "/web?query=a&b"},
      {"a#b", "/web?query=a"},
      {"%41+?=/..", "/web?query=%41+?=/.."},  // nothing escaped, nothing decoded
      {"{}|\\^`[]\"<>'", "/web?query={}|\\^`[]\"<>'"},
      {"\x80\xFF", "/web?query=\x80\xFF"},
      // Bytes a request line can't carry are escaped: no header, no second request.
      {"a b", "/web?query=a%20b"},
      {"a\nb", "/web?query=a%0Ab"},
      {"a\rb\tc\x7F\x01", "/web?query=a%0Db%09c%7F%01"},
      {"x HTTP/1.0\r\nX-Injected: 1\r\n\r\nGET /evil",
       "/web?query=x%20HTTP/1.0%0D%0AX-Injected:%201%0D%0A%0D%0AGET%20/evil"},
  };
  engine.ServeOthers(TestEngine::Page("ok"));
  for (const Case& c : cases) {
    const size_t before = engine.Requests().size();
    EXPECT_EQ(FetchResultPage(engine.host(), c.keyword), "ok") << c.target;
    const auto requests = engine.Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.target;
    EXPECT_EQ(requests.back().head, Head(c.target));
  }

  // Every byte a request line can carry goes as it stands ('#' ends the address), every other
  // byte escaped.
  for (int b = 1; b < 256; ++b) {
    const std::string keyword = "k" + std::string(1, static_cast<char>(b)) + "k";
    std::string sent = keyword;
    if (b == '#') {
      sent = "k";
    } else if (b < 0x21 || b == 0x7F) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", b);
      sent = "k" + std::string(escaped) + "k";
    }
    FetchResultPage(engine.host(), keyword);
    EXPECT_EQ(engine.Requests().back().head, Head("/web?query=" + sent)) << "byte " << b;
  }
}

TEST_F(SearchRequestTest, OverlongOrUnsplittableAddressesSendNothing) {
  engine.ServeOthers(TestEngine::Page("ok"));
  const std::string prefix = "/web?query=";
  // The path-with-query may hold 2047 bytes, and not one more.
  EXPECT_EQ(FetchResultPage(engine.host(), std::string(2047 - prefix.size(), 'k')), "ok");
  EXPECT_EQ(FetchResultPage(engine.host(), std::string(2048 - prefix.size(), 'k')), "");
  // The length counts what stands in the address, before anything is escaped or dropped.
  EXPECT_EQ(FetchResultPage(engine.host(), std::string(2030, ' ')), "ok");
  EXPECT_EQ(FetchResultPage(engine.host(), "a#" + std::string(2040, 'b')), "");
  for (const std::string& address : std::vector<std::string>{
           std::string(), "http://" + std::string(256, 'h') + "/web?query=a",
           "ftp://" + engine.host() + "/web?query=a", engine.host() + "/web?query=a",
           "http:///web?query=a", "http://127.0.0.1:99999/web?query=a",
           "http://127.0.0.1:x/web?query=a", "http://127.0.0.1 /web?query=a"}) {
    EXPECT_EQ(HttpGet(address), "") << address;
  }
  const auto requests = engine.Requests();
  ASSERT_EQ(requests.size(), 2u);
  std::string escaped;
  for (int i = 0; i < 2030; ++i) escaped += "%20";
  EXPECT_EQ(requests[1].target, prefix + escaped);
}

TEST_F(SearchRequestTest, BodyIsThePageWhateverTheStatus) {
  const std::string gbkPage = "<p>" + Gbk("找不到") + "</p>";
  struct Case {
    std::string target;
    TestEngine::Reply reply;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"/404", TestEngine::Page(gbkPage, 404), gbkPage},
      {"/500", TestEngine::Page("oops", 500), "oops"},
      {"/empty", TestEngine::Page("", 200), ""},
      {"/nul", TestEngine::Page(std::string("ab\0cd", 5)), std::string("ab\0cd", 5)},
      {"/no-length", TestEngine::Raw("HTTP/1.0 200 OK\r\n\r\nread to the close"),
       "read to the close"},
      // Content-Length promises 100 bytes; 40 arrive before the server closes.
      {"/cut",
       TestEngine::Raw("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'p')),
       std::string(40, 'p')},
      {"/no-status-line", TestEngine::Raw("garbage\r\n\r\n"), ""},
  };
  for (const Case& c : cases) engine.Serve(c.target, c.reply);
  for (const Case& c : cases) EXPECT_EQ(Get(c.target), c.body) << c.target;

  // The page text ends before the first NUL byte.
  engine.ServeKeyword("nul", TestEngine::Page(std::string("ab\0cd", 5)));
  EXPECT_EQ(FetchResultPage(engine.host(), "nul"), "ab");
}

// The request asks for no compression and stays as it is; a page that comes compressed all the
// same is a failure naming its encoding, with the bytes that came as its body.
TEST_F(SearchRequestTest, UnaskedCompressionFailsTheRequestAndIsNamed) {
  const std::string gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\xCB\x48\xCD\xC9", 14);
  struct Case {
    std::string target, headers, body;
    RequestFailure failure;
    std::string encoding;
  };
  const std::vector<Case> cases = {
      {"/gzip", "Content-Encoding: gzip\r\n", gzip, RequestFailure::Compressed, "gzip"},
      {"/two", "Content-Encoding: identity\r\ncontent-encoding:  br \r\n", "x",
       RequestFailure::Compressed, "identity, br"},
      {"/odd", "Content-Encoding: \x01\xFF" + std::string(60, 'z') + "\r\n", "x",
       RequestFailure::Compressed, "??" + std::string(38, 'z') + "..."},
      {"/identity", "Content-Encoding: Identity\r\n", "plain", RequestFailure::None, ""},
      {"/empty", "Content-Encoding: gzip\r\n", "", RequestFailure::None, ""},
  };
  for (const Case& c : cases) engine.Serve(c.target, TestEngine::Page(c.body, 200, c.headers));
  // A redirect's encoding is not the page's.
  engine.Serve("/moved", TestEngine::Raw("HTTP/1.0 302 Found\r\nLocation: /identity\r\n"
                                         "Content-Encoding: gzip\r\nContent-Length: 2\r\n\r\nzz"));
  for (const Case& c : cases) {
    const HttpResponse response = HttpFetch("http://" + engine.host() + c.target);
    EXPECT_EQ(response.failure, c.failure) << c.target;
    EXPECT_EQ(response.encoding, c.encoding) << c.target;
    EXPECT_EQ(response.body, c.body) << c.target;
    EXPECT_EQ(engine.Requests().back().head, Head(c.target));
  }
  EXPECT_EQ(HttpFetch("http://" + engine.host() + "/moved").failure, RequestFailure::None);
}

TEST_F(SearchRequestTest, TrickledPageArrivesWhole) {
  TestEngine::Reply slow = TestEngine::Page(std::string(200, 't'));
  slow.piece = 16;
  slow.interval = std::chrono::milliseconds(10);
  engine.Serve("/slow", slow);
  EXPECT_EQ(Get("/slow"), std::string(200, 't'));
}

TEST_F(SearchRequestTest, RedirectsAreFollowedToTheLastBody) {
  engine.Serve("/web?query=r", TestEngine::Redirect("/hop", 302, "first body"));
  engine.Serve("/hop", TestEngine::Redirect("http://" + engine.host() + "/land", 301, "second"));
  engine.Serve("/land", TestEngine::Page("landed"));
  EXPECT_EQ(FetchResultPage(engine.host(), "r"), "landed");
  EXPECT_EQ(engine.Targets(), (std::vector<std::string>{"/web?query=r", "/hop", "/land"}));
  for (const auto& request : engine.Requests()) {
    EXPECT_EQ(request.line.substr(request.line.size() - 9), " HTTP/1.0");
  }
}

TEST_F(SearchRequestTest, RedirectsAreBounded) {
  // A loop ends after 20 redirects; a redirect to another protocol is not followed.
  engine.Serve("/loop", TestEngine::Redirect("/loop"));
  Get("/loop");
  EXPECT_EQ(engine.Requests().size(), 21u);

  TestEngine other;
  other.ServeOthers(TestEngine::Page("should not be asked"));
  engine.Serve("/ftp", TestEngine::Redirect("ftp://" + other.host() + "/x"));
  engine.Serve("/file", TestEngine::Redirect("file:///etc/passwd"));
  EXPECT_EQ(Get("/ftp"), "");
  EXPECT_EQ(Get("/file"), "");
  EXPECT_TRUE(other.Requests().empty());
}

TEST_F(SearchRequestTest, UnreachablePortGivesAnEmptyPage) {
  // A port bound but not listening refuses every connection.
  uint16_t port = 0;
  int error = 0;
  const net::Socket bound = net::BindLoopback(port, &error);
  ASSERT_NE(bound, net::kNoSocket) << error;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(FetchResultPage(host, "abc"), "");
  net::Close(bound);
}

TEST_F(SearchRequestTest, StalledAndOversizedResponsesEndWithWhatArrived) {
  HttpLimits limits;
  limits.lowSpeedBytes = 100;
  limits.lowSpeedTime = std::chrono::seconds(1);
  limits.totalTimeout = std::chrono::milliseconds(20000);
  limits.maxBodyBytes = 1000;
  limits.maxHeaderBytes = 4096;
  ScopedHttpLimits scoped(limits);

  // Sends part of the body and then nothing, holding the connection open.
  TestEngine::Reply stall =
      TestEngine::Raw("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(10, 's'));
  stall.holdOpen = true;
  engine.Serve("/stall", stall);
  TestEngine::Reply silent = TestEngine::Raw("");
  silent.holdOpen = true;
  engine.Serve("/silent", silent);
  engine.Serve("/big", TestEngine::Page(std::string(999, 'a') + std::string(5000, 'b')));
  std::string headers;
  for (int i = 0; i < 100; ++i)
    headers += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'f') + "\r\n";
  engine.Serve("/headers", TestEngine::Page("body", 200, headers));

  EXPECT_EQ(Get("/stall"), std::string(10, 's'));
  EXPECT_EQ(Get("/silent"), "");
  EXPECT_EQ(Get("/big"), std::string(999, 'a') + "b");  // the bytes up to the cap
  EXPECT_EQ(Get("/headers"), "");

  // A server that keeps trickling fast enough still meets the time limit on the whole request.
  limits.lowSpeedBytes = 1;
  limits.totalTimeout = std::chrono::milliseconds(1500);
  limits.maxBodyBytes = size_t{1} << 20;
  ScopedHttpLimits shorter(limits);
  TestEngine::Reply drip = TestEngine::Raw("HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'd'));
  drip.piece = 4;
  drip.interval = std::chrono::milliseconds(50);
  engine.Serve("/drip", drip);
  const std::string dripped = Get("/drip");
  EXPECT_FALSE(dripped.empty());
  EXPECT_LT(dripped.size(), 1000u);
}

TEST(QueryAddress, ConcatenatesAsItStands) {
  EXPECT_EQ(QueryAddress("h:1", "a b&c"), "http://h:1/web?query=a b&c");
  EXPECT_EQ(QueryAddress("h", ""), "http://h/web?query=");
}

}  // namespace
}  // namespace kw
