// A hostile or broken engine and hostile keywords, against the request and the whole crawl: every
// misbehaviour ends within the limits, memory stays bounded, nothing but one request line and the
// fixed headers goes on the wire, and the crawl goes on with the next line. The limits are
// shortened through ScopedHttpLimits so that the whole suite runs in seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>

#include "crawl/crawl_chain.h"
#include "crawl/extraction.h"
#include "crawl/search_request.h"
#include "demo/demo_pages.h"
#include "demo/sockets.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "testing/test_engine.h"
#include "testing/worker_tracker.h"
#include "text/gbk.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

const std::string kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
const std::string kQuery = "/web?query=";
const Text kCaption = Gbk("相关搜索") + "</caption>";
constexpr size_t kMiB = size_t{1} << 20;

// Limits under which every misbehaviour ends within seconds: a transfer slower than
// 1 KiB/s for two seconds ends, and a body stops at 8 MiB (a page of 100,000 links fits).
HttpLimits ShortLimits() {
  HttpLimits limits;
  limits.connectTimeout = 2000ms;
  limits.lowSpeedBytes = 1024;
  limits.lowSpeedTime = 2s;
  limits.totalTimeout = 10000ms;
  limits.maxRedirects = 20;
  limits.maxBodyBytes = 8 * kMiB;
  limits.maxHeaderBytes = 64 * 1024;
  return limits;
}

Text Lines(const std::vector<Text>& keywords) {
  Text text;
  for (const Text& k : keywords) text += k + "\r\n";
  return text;
}

// The request target a keyword becomes on the wire: bytes a request line can't carry escaped,
// '#' and what follows dropped; nothing when the address is too long to send.
std::optional<std::string> WireTarget(const Text& keyword) {
  if (kQuery.size() + keyword.size() > 2047) return std::nullopt;
  std::string target = kQuery;
  for (char ch : keyword.substr(0, keyword.find('#'))) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x21 || c == 0x7F) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      target += escaped;
    } else {
      target += ch;
    }
  }
  return target;
}

// A field of /proc/self/status in KiB, e.g. "VmRSS" or "VmHWM" (the peak); -1 when missing.
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts a new peak: VmHWM drops to the present resident size.
bool ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// A port that listens but never answers: tells whether anything connected to it.
class Trap {
 public:
  Trap() {
    int error = 0;
    fd_ = net::ListenLoopback(port_, &error);
    ok_ = fd_ != net::kNoSocket;
  }
  ~Trap() { net::Close(fd_); }
  bool ok() const { return ok_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int Connections() {
    int n = 0;
    for (;;) {
      net::Watch waiting{fd_, net::kReadable, 0};
      if (net::Poll(&waiting, 1, 0) <= 0) return n;
      const net::Socket c = net::Accept(fd_);
      if (c == net::kNoSocket) return n;
      net::Close(c);
      ++n;
    }
  }

 private:
  net::Socket fd_ = net::kNoSocket;
  uint16_t port_ = 0;
  bool ok_ = false;
};

class HostileEngineTest : public ::testing::Test {
 protected:
  HostileEngineTest() : limits_(ShortLimits()) {
    app.engineHost = engine.host();
    app.startWorker = workers.Starter();
    app.state.delayText.Set("0");
  }

  // Clicks the start button with these seeds and waits until the whole chain has ended.
  void Crawl(const Text& seeds, const Text& depth) {
    view.UserEditsSeed(seeds);
    app.state.depthText.Set(depth);
    StartCrawl(app, buffers);
    workers.JoinAll();
  }

  // The statuses that told what became of the keyword's request, without "  关键词 <keyword>".
  std::vector<Text> Told(const Text& keyword) const {
    const Text head = Gbk("  关键词 ") + keyword + " ";
    std::vector<Text> told;
    for (const Text& status : view.Statuses()) {
      if (status.rfind(head, 0) == 0) told.push_back(status.substr(head.size() - 1));
    }
    return told;
  }

  // The head libcurl must send for a request target, byte for byte.
  std::string Head(const std::string& target) const {
    return "GET " + target + " HTTP/1.0\r\nHost: " + engine.host() +
           "\r\nUser-Agent: " + kUserAgent + "\r\nAccept: */*\r\n\r\n";
  }

  ScopedHttpLimits limits_;
  TempDir dir;
  TestEngine engine;
  RecordingView view;
  App app{view};
  LevelBuffers buffers;   // what the crawls' levels found
  WorkerTracker workers;  // last: joins every worker before the rest goes
};

// One hostile keyword of a crawl: the engine's reply to it, what it makes the tool request, the
// keywords its page gives (nothing: "nothing found") and the failure the status tells, if any
// (the words after "请求失败：", before the host).
struct Hostile {
  Text keyword;
  TestEngine::Reply reply;
  std::vector<std::string> targets;
  std::optional<std::vector<Text>> found;
  const char* failure = nullptr;
};

TEST_F(HostileEngineTest, EveryMisbehaviourEndsAndTheNextLineIsCrawled) {
  Trap trap;
  ASSERT_TRUE(trap.ok());
  auto single = [](const Text& keyword) { return std::vector<std::string>{kQuery + keyword}; };
  const char* kBadRedirect = "重定向到了不支持的地址";
  const char* kStalled = "等待回应超时";
  const char* kCut = "页面没有传完连接就断了";
  const char* kOther = "通信出错";
  std::vector<Hostile> hostile;

  // A redirect to itself: followed 20 times, then given up.
  hostile.push_back({"loop", TestEngine::Redirect(kQuery + "loop", 302, RelatedTable({"looped"})),
                     std::vector<std::string>(21, kQuery + "loop"), std::nullopt,
                     "重定向次数过多"});

  // Redirects to a local file and to other schemes are not followed: the file's block never
  // reaches the result and nothing connects to the trap.
  const std::string secret = dir / "secret.html";
  { std::ofstream(secret, std::ios::binary) << "<html>" + RelatedTable({"secret"}) + "</html>"; }
  hostile.push_back({"file", TestEngine::Redirect("file://" + secret), single("file"), std::nullopt,
                     kBadRedirect});
  for (const char* scheme : {"ftp", "ftps", "gopher", "dict", "telnet", "ldap", "tftp", "imap",
                             "pop3", "smtp", "rtsp", "mqtt", "scp", "sftp", "smb", "ws"}) {
    const Text keyword = std::string("to-") + scheme;
    hostile.push_back({keyword,
                       TestEngine::Redirect(std::string(scheme) + "://" + trap.host() + "/x"),
                       single(keyword), std::nullopt, kBadRedirect});
  }
  // A redirect to an address that can't be parsed at all is told the same way.
  hostile.push_back({"to-malformed", TestEngine::Redirect("http://[zz]/x"), single("to-malformed"),
                     std::nullopt, kBadRedirect});

  // 100 MiB of body behind a block: the bytes up to the cap are the page.
  {
    const std::string start = "<html>" + RelatedTable({"big-1", "big-2"});
    const size_t fill = 100 * kMiB - start.size();
    TestEngine::Reply big = TestEngine::Raw(
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(100 * kMiB) + "\r\n\r\n" + start);
    big.fillCount = fill;
    hostile.push_back({"big", big, single("big"), std::vector<Text>{"big-1", "big-2"}});
  }

  // A page trickled at one byte a second after its head: the low-speed limit ends it with the
  // few bytes that arrived, which hold no block.
  {
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    TestEngine::Reply trickle =
        TestEngine::Raw(head + "<html>" + RelatedTable({"slow"}) + "</html>");
    trickle.unpaced = head.size();
    trickle.piece = 1;
    trickle.interval = 1000ms;
    hostile.push_back({"trickle", trickle, single("trickle"), std::nullopt, kStalled});
  }
  // A server that accepts and never says a word.
  {
    TestEngine::Reply silent = TestEngine::Raw("");
    silent.holdOpen = true;
    hostile.push_back({"silent", silent, single("silent"), std::nullopt, kStalled});
  }

  // Connections closed early: mid-body (the bytes so far are the page), mid-head, at once.
  hostile.push_back({"cut",
                     TestEngine::Raw("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n<html>" +
                                     RelatedTable({"cut-1"}) + std::string(300, 'p')),
                     single("cut"), std::vector<Text>{"cut-1"}, kCut});
  hostile.push_back({"cut-head", TestEngine::Raw("HTTP/1.0 200 OK\r\nContent-Le"),
                     single("cut-head"), std::nullopt, kCut});
  hostile.push_back({"closed", TestEngine::Raw(""), single("closed"), std::nullopt, kCut});

  // Bytes that are not HTTP, even when a block stands among them, give no page.
  {
    std::mt19937 rng(6);
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>(rng() & 0xFF);
    garbage[0] = '\x16';  // no status line can begin here
    hostile.push_back({"garbage", TestEngine::Raw(garbage + RelatedTable({"junk"}) + garbage),
                       single("garbage"), std::nullopt, kOther});
    hostile.push_back(
        {"bad-head",
         TestEngine::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\x01\xFF: \x7F\r\n\r\n"
                         "zz\r\n" +
                         RelatedTable({"chunk"})),
         single("bad-head"), std::nullopt, kCut});
  }

  // A page compressed though no compression was asked for: told with its encoding.
  hostile.push_back({"gzip",
                     TestEngine::Page("\x1F\x8B\x08" + RelatedTable({"zipped"}), 200,
                                      "Content-Encoding: gzip\r\n"),
                     single("gzip"), std::vector<Text>{"zipped"},
                     "页面经过压缩（gzip），请求并没有要求压缩"});

  // A NUL ends the page text; invalid GBK bytes are taken as they stand.
  hostile.push_back(
      {"nul-after",
       TestEngine::Page(RelatedTable({"nul-1"}) + std::string(1, '\0') + RelatedTable({"nul-2"})),
       single("nul-after"), std::vector<Text>{"nul-1"}});
  hostile.push_back(
      {"nul-before",
       TestEngine::Page("<p>" + std::string(1, '\0') + "</p>" + RelatedTable({"hidden"})),
       single("nul-before"), std::nullopt});
  hostile.push_back(
      {"bad-gbk",
       TestEngine::Page("\xB0" + kCaption +
                        "<tr><td><a href=_u_>\xFF\xFE\x81</a><a href=_v_>\x80\x80\x80</a>"
                        "<a href=_w_>\xA1\xA1\xFF</a></tr></table>"),
       single("bad-gbk"), std::vector<Text>{"\xFF\xFE\x81", "\x80\x80\x80", "\xA1\xA1\xFF"}});

  // 100,000 links: in the engine's markup the 30-quote marking leaves 15 of them; unquoted,
  // every one is a keyword.
  {
    std::vector<Text> many;
    for (int i = 0; i < 100000; ++i) many.push_back("m" + std::to_string(i));
    hostile.push_back({"many-quoted", TestEngine::Related(many), single("many-quoted"),
                       std::vector<Text>(many.begin(), many.begin() + 15)});
    Text plain = "<html>" + kCaption + "<tr>";
    for (const Text& k : many) plain += "<td><a href=x_>" + k + "</a></td>";
    plain += "</tr></table></html>";
    hostile.push_back({"many-plain", TestEngine::Page(plain), single("many-plain"), many});
  }

  // Each hostile keyword is followed by a normal one, which must still be crawled.
  Text seeds;
  std::vector<std::string> targets;
  std::vector<Text> blocks;  // the blocks found, in order
  for (const Hostile& h : hostile) {
    const Text next = "after-" + h.keyword;
    engine.ServeKeyword(h.keyword, h.reply);
    engine.ServeKeyword(next, TestEngine::Related({next + "-kw"}));
    seeds += h.keyword + "\r\n" + next + "\r\n";
    targets.insert(targets.end(), h.targets.begin(), h.targets.end());
    targets.push_back(kQuery + next);
    if (h.found) blocks.push_back(Lines(*h.found));
    blocks.push_back(Lines({next + "-kw"}));
  }

  Crawl(seeds, "1");

  EXPECT_EQ(engine.Targets(), targets);
  Text result, buffer;
  for (const Text& b : blocks) {
    result += b;
    buffer = b + "\r\n" + buffer;
  }
  EXPECT_TRUE(view.ResultText() == result) << "the result box differs";
  EXPECT_TRUE(buffers.Copy(1) == buffer) << "level buffer 1 differs";
  int failed = 0;
  for (const Hostile& h : hostile) {
    std::vector<Text> told;
    if (h.failure) {
      told.push_back(Gbk(" 请求失败：") + Gbk(h.failure) + " " + engine.host());
      ++failed;
    } else if (!h.found) {
      told.push_back(Gbk(" 没有提取到相关内容！"));
    }
    EXPECT_EQ(Told(h.keyword), told) << h.keyword;
    EXPECT_EQ(Told("after-" + h.keyword), std::vector<Text>{}) << h.keyword;
  }
  EXPECT_EQ(view.Messages().size(), 1u);
  EXPECT_EQ(view.Status(), Gbk("  ================= 抓取 工作 完成 ===================== 其中 ") +
                               std::to_string(failed) + Gbk(" 个关键词请求失败"));
  EXPECT_EQ(trap.Connections(), 0);
}

TEST_F(HostileEngineTest, HugeBodyStopsAtTheCapInBoundedMemory) {
  TestEngine::Reply huge = TestEngine::Raw(
      "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(100 * kMiB) + "\r\n\r\n");
  huge.fillCount = 100 * kMiB;
  huge.fillByte = 'h';
  engine.Serve("/huge", huge);
  const std::string address = "http://" + engine.host() + "/huge";

  // Unbounded, the body alone would take 100 MiB; capped at 2 MiB the whole request, its
  // buffers and copies included, stays far below that (also under a sanitizer's bookkeeping).
  {
    HttpLimits limits = ShortLimits();
    limits.maxBodyBytes = 2 * kMiB;
    ScopedHttpLimits capped(limits);
    const bool reset = ResetPeakRss();
    const long before = StatusKib("VmRSS");
    const std::string page = HttpGet(address);
    const long peak = StatusKib("VmHWM");
    EXPECT_EQ(page.size(), 2 * kMiB);
    EXPECT_EQ(page.find_first_not_of('h'), std::string::npos);
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 40 * 1024) << "KiB above the resident size before the request"
                                        << (reset ? "" : " (peak since the process began)");
    RecordProperty("peak_growth_kib", std::to_string(peak - before));
  }

  // The tool's own limits cap a body too.
  ScopedHttpLimits defaults(HttpLimits{});
  EXPECT_EQ(HttpGet(address).size(), HttpLimits{}.maxBodyBytes);
  EXPECT_LT(HttpLimits{}.maxBodyBytes, 100 * kMiB);
}

TEST_F(HostileEngineTest, HostileKeywordsSendOneRequestLineOrNothing) {
  // Level 1 crawls hostile seeds; level 2 the hostile keywords a page lists.
  const Text longSeed(3000, 'L');
  const std::vector<Text> seeds = {"lf\nin",          "after-lf",     "cr\rin", "after-cr",
                                   "\nlead",          "cr-end\r",     " ",      "after-blank",
                                   "  two  blanks\t", "after-blanks", longSeed, "after-long",
                                   "ctl\x01\x7F\x1B", "evil"};
  const std::vector<Text> listed = {"p\nq",
                                    "p\rq",
                                    " ",
                                    "p q",
                                    "x HTTP/1.0\r\nX-Injected: 1",
                                    "GET /evil HTTP/1.1\r\nHost: evil\r\n\r\n",
                                    std::string(3000, 'M'),
                                    "tail\r"};
  engine.ServeKeyword("evil", TestEngine::Related(listed));
  for (const Text& s : seeds) {
    if (s.rfind("after-", 0) == 0) engine.ServeKeyword(s, TestEngine::Related({s + "-kw"}));
  }
  Text seedText;
  for (const Text& s : seeds) seedText += s + "\r\n";

  Crawl(seedText, "2");

  // Level 1 asks for every seed but the long one, each escaped where it must be.
  std::vector<std::string> expected = {
      kQuery + "lf%0Ain",      kQuery + "after-lf",    kQuery + "cr%0Din",
      kQuery + "after-cr",     kQuery + "%0Alead",     kQuery + "cr-end%0D",
      kQuery + "%20",          kQuery + "after-blank", kQuery + "%20%20two%20%20blanks%09",
      kQuery + "after-blanks", kQuery + "after-long",  kQuery + "ctl%01%7F%1B",
      kQuery + "evil"};
  // Level 2 asks for the lines of level 1's buffer, the hostile ones among them.
  const Text buffer = buffers.Copy(1);
  const LineList lines = SplitLines(buffer);
  for (const Text& k :
       {Text("p\nq"), Text("p\rq"), Text(" "), Text("x HTTP/1.0"), Text("X-Injected: 1"),
        Text("GET /evil HTTP/1.1"), Text("Host: evil"), Text(3000, 'M'), Text("tail\r")}) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), k), 1) << k.substr(0, 20);
  }
  for (const Text& line : lines) {
    if (line.empty()) continue;  // an empty line costs no request
    if (const auto target = WireTarget(line)) expected.push_back(*target);
  }
  EXPECT_EQ(engine.Targets(), expected);

  // Every request is one request line and the fixed headers, nothing more.
  for (const auto& request : engine.Requests()) {
    EXPECT_EQ(request.head, Head(request.target));
    for (char c : request.target) {
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x21 || c == 0x7F) << request.target;
    }
  }
  EXPECT_EQ(view.Messages().size(), 1u);
}

}  // namespace
}  // namespace kw
