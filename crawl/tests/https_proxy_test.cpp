// The request over TLS with the certificate checked, and through the environment's proxy, against
// servers the test starts on 127.0.0.1: a test CA that SSL_CERT_FILE names, a TLS front with a
// certificate it signed or a self-signed one, and a scripted engine as the proxy (one that
// answers every request, CONNECT included, with the reply it was given).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "crawl/crawl_chain.h"
#include "crawl/extraction.h"
#include "crawl/search_request.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "testing/test_engine.h"
#include "testing/tls_front.h"
#include "testing/worker_tracker.h"
#include "text/gbk.h"

namespace kw {
namespace {

// Sets an environment variable (or removes it: nullopt) for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class HttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certificates = new TestCertificates(MakeTestCertificates()); }
  static void TearDownTestSuite() { delete certificates; }

  HttpsTest() {
    WriteBytes(dir / "ca.pem", certificates->ca.certPem);
    engine.ServeKeyword("abc", TestEngine::Related({"a1", "a2"}));
  }

  static TestCertificates* certificates;
  TempDir dir;
  TestEngine engine;
  LevelBuffers buffers;
  ScopedEnv noHttpProxy{"http_proxy", std::nullopt}, noHttpsProxy{"https_proxy", std::nullopt};
};
TestCertificates* HttpsTest::certificates = nullptr;

TEST_F(HttpsTest, EngineAskedOverTlsWithACertificateTheCaFileTrusts) {
  TlsFront front(engine.port(), certificates->server);
  ScopedEnv ca("SSL_CERT_FILE", dir / "ca.pem");

  const ResultPage page = FetchResultPage(Engine{true, front.host()}, "abc");
  EXPECT_EQ(page.failure, RequestFailure::None);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(ExtractRelated(page.text).keywords, "a1\r\na2\r\n");
  ASSERT_EQ(engine.Targets(), std::vector<std::string>{"/web?query=abc"});
  EXPECT_NE(engine.Requests()[0].head.find("\r\nHost: " + front.host() + "\r\n"),
            std::string::npos);

  // An http engine that redirects to https: followed, the certificate checked the same way.
  TestEngine plain;
  plain.ServeKeyword("abc", TestEngine::Redirect("https://" + front.host() + "/web?query=abc"));
  const ResultPage redirected = FetchResultPage(Engine{false, plain.host()}, "abc");
  EXPECT_EQ(redirected.failure, RequestFailure::None);
  EXPECT_EQ(ExtractRelated(redirected.text).keywords, "a1\r\na2\r\n");
}

// A certificate no trusted CA signed fails the request, and nothing of the page is taken: a
// self-signed one, and the test CA's own when the system's store is what is trusted.
TEST_F(HttpsTest, CertificateThatDoesNotCheckOutFailsTheRequest) {
  struct Case {
    const char* what;
    const TestCertificate& certificate;
    std::optional<std::string> caFile;
  };
  const Case cases[] = {
      {"self-signed, test CA trusted", certificates->selfSigned, dir / "ca.pem"},
      {"test CA's, system store trusted", certificates->server, std::nullopt},
      {"test CA's, CA file missing", certificates->server, dir / "missing.pem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsFront front(engine.port(), c.certificate);
    ScopedEnv ca("SSL_CERT_FILE", c.caFile);
    TestEngine plain;
    plain.ServeKeyword("abc", TestEngine::Redirect("https://" + front.host() + "/web?query=abc"));
    for (const Engine& asked : {Engine{true, front.host()}, Engine{false, plain.host()}}) {
      const ResultPage page = FetchResultPage(asked, "abc");
      EXPECT_EQ(page.failure, RequestFailure::Certificate);
      EXPECT_EQ(page.text, "");
    }
  }
  EXPECT_TRUE(engine.Requests().empty());
}

// The environment's proxy: a request goes to it in the proxy's form (the whole address as the
// target), unless no_proxy names the engine's host.
TEST_F(HttpsTest, EnvironmentProxyCarriesTheRequestUnlessNoProxyNamesTheHost) {
  TestEngine proxy;
  const std::string address = "http://" + engine.host() + "/web?query=abc";
  proxy.Serve(address, TestEngine::Related({"via-proxy"}));
  ScopedEnv viaProxy("http_proxy", "http://" + proxy.host());
  {
    ScopedEnv noBypass("no_proxy", std::nullopt);
    const ResultPage page = FetchResultPage(Engine{false, engine.host()}, "abc");
    EXPECT_EQ(page.failure, RequestFailure::None);
    EXPECT_EQ(ExtractRelated(page.text).keywords, "via-proxy\r\n");
    EXPECT_EQ(proxy.Targets(), std::vector<std::string>{address});
    EXPECT_TRUE(engine.Requests().empty());
  }
  {
    ScopedEnv bypass("no_proxy", "127.0.0.1");
    const ResultPage page = FetchResultPage(Engine{false, engine.host()}, "abc");
    EXPECT_EQ(ExtractRelated(page.text).keywords, "a1\r\na2\r\n");
    EXPECT_EQ(proxy.Targets().size(), 1u);
    EXPECT_EQ(engine.Targets(), std::vector<std::string>{"/web?query=abc"});
  }
}

// A crawl through the environment's proxy that refuses, asks for a login or is down, for an http
// and an https engine (the https one through CONNECT): the status names the proxy, never its
// login, and the request counts as failed. A refusal of a plain http request can't be told from
// the engine's own answer: its status says which proxy it came through.
TEST_F(HttpsTest, ProxyFaultsAreToldAsTheProxysAndCounted) {
  TlsFront front(engine.port(), certificates->server);
  ScopedEnv ca("SSL_CERT_FILE", dir / "ca.pem");
  ScopedEnv noBypass("no_proxy", std::nullopt), noAll("all_proxy", std::nullopt);
  TestEngine refusing, login, gone;
  refusing.ServeOthers(TestEngine::Page("<p>denied</p>", 403));
  login.ServeOthers(
      TestEngine::Page("<p>login</p>", 407, "Proxy-Authenticate: Basic realm=\"kw\"\r\n"));
  const std::string goneHost = gone.host();
  gone.Stop();

  const Text failed = Gbk("  关键词 abc 请求失败：");
  struct Case {
    const char* what;
    bool https;
    std::string proxy;
    Text told;  // the status for the keyword
    bool counted;
  };
  const std::vector<Case> cases = {
      {"http, refused", false, refusing.host(),
       Gbk("  关键词 abc 没有提取到相关内容！（服务器返回 403，经代理服务器 ") + refusing.host() +
           Gbk("）"),
       false},
      {"https, refused", true, refusing.host(),
       failed + Gbk("代理服务器 ") + refusing.host() + Gbk(" 没有转发请求（返回 403）"), true},
      {"http, login", false, login.host(),
       failed + Gbk("代理服务器 ") + login.host() + Gbk(" 要求登录"), true},
      {"https, login", true, login.host(),
       failed + Gbk("代理服务器 ") + login.host() + Gbk(" 要求登录"), true},
      {"http, down", false, goneHost, failed + Gbk("无法连接代理服务器 ") + goneHost, true},
      {"https, down", true, goneHost, failed + Gbk("无法连接代理服务器 ") + goneHost, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv viaProxy(c.https ? "https_proxy" : "http_proxy",
                       "http://kw-user:kw-secret@" + c.proxy);
    RecordingView view;
    App app{view};
    WorkerTracker workers;
    app.engineHost = c.https ? "https://" + front.host() : engine.host();
    app.startWorker = workers.Starter();
    app.state.delayText.Set("0");
    app.state.depthText.Set("1");
    view.UserEditsSeed("abc");
    StartCrawl(app, buffers);
    workers.JoinAll();
    const std::vector<Text> statuses = view.Statuses();
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[2], c.told);
    EXPECT_EQ(statuses[3], Gbk("  ================= 抓取 工作 完成 =====================") +
                               (c.counted ? Gbk(" 其中 1 个关键词请求失败") : Text()));
    for (const Text& status : statuses) EXPECT_EQ(status.find("kw-"), Text::npos) << status;
  }
  EXPECT_TRUE(engine.Requests().empty());
  // The https engine was asked for through a tunnel, the http one by its whole address.
  for (TestEngine* proxy : {&refusing, &login}) {
    const auto requests = proxy->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].line, "GET http://" + engine.host() + "/web?query=abc HTTP/1.0");
    EXPECT_EQ(requests[1].line.substr(0, 8 + front.host().size()), "CONNECT " + front.host());
  }
}

// Once a request has reached https, a redirect back to plain http fails it, whether the engine
// was named with https:// or an http engine sent the request there; https and relative redirects
// are followed.
TEST_F(HttpsTest, HttpsNeverRedirectsBackToPlainHttp) {
  TlsFront front(engine.port(), certificates->server);
  ScopedEnv ca("SSL_CERT_FILE", dir / "ca.pem");
  TestEngine plain;
  plain.ServeOthers(TestEngine::Related({"plain"}));
  engine.ServeKeyword("down", TestEngine::Redirect("http://" + plain.host() + "/web?query=x"));
  engine.ServeKeyword("DOWN",
                      TestEngine::Redirect(" HTTP://" + plain.host() + "/web?query=x", 301));
  engine.ServeKeyword("rel", TestEngine::Redirect("/web?query=abc", 307));
  engine.ServeKeyword("net", TestEngine::Redirect("//" + front.host() + "/web?query=abc", 308));
  TestEngine start;
  start.ServeKeyword("chain", TestEngine::Redirect("https://" + front.host() + "/web?query=down"));

  const Engine https{true, front.host()};
  for (const Text& keyword : {Text("down"), Text("DOWN")}) {
    const ResultPage page = FetchResultPage(https, keyword);
    EXPECT_EQ(page.failure, RequestFailure::BadRedirect) << keyword;
    EXPECT_EQ(page.text, "") << keyword;
  }
  const ResultPage chained = FetchResultPage(Engine{false, start.host()}, "chain");
  EXPECT_EQ(chained.failure, RequestFailure::BadRedirect);
  EXPECT_TRUE(plain.Requests().empty());

  for (const Text& keyword : {Text("rel"), Text("net")}) {
    const ResultPage page = FetchResultPage(https, keyword);
    EXPECT_EQ(page.failure, RequestFailure::None) << keyword;
    EXPECT_EQ(ExtractRelated(page.text).keywords, "a1\r\na2\r\n") << keyword;
  }
  // Plain http may still redirect to plain http.
  start.ServeKeyword("hop", TestEngine::Redirect("http://" + plain.host() + "/web?query=p"));
  EXPECT_EQ(ExtractRelated(FetchResultPage(Engine{false, start.host()}, "hop").text).keywords,
            "plain\r\n");
}

// A certificate file that can't serve stops the crawl before anything changes, as a bad engine
// file does: the status names SSL_CERT_FILE and the file.
TEST_F(HttpsTest, CertificateFileThatCantServeStopsTheCrawl) {
  std::filesystem::create_directory(dir / "folder.pem");
  WriteBytes(dir / "empty.pem", "");
  WriteBytes(dir / "text.pem", "not a certificate\n");
  const Text head = Gbk("  当前状态： 抓取没有开始：环境变量 SSL_CERT_FILE 指定的证书文件 ");
  struct Case {
    std::string file;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {dir / "缺少.pem", " 无法读取！"},
      {dir / "folder.pem", " 无法读取！"},
      {dir / "empty.pem", " 里没有证书！"},
      {dir / "text.pem", " 里没有证书！"},
  };
  RecordingView view;
  App app{view};
  WorkerTracker workers;
  app.engineHost =
      engine.host();  // an http engine: the file could still be needed after a redirect
  app.startWorker = workers.Starter();
  app.state.delayText.Set("0");
  app.state.depthText.Set("1");
  view.UserEditsSeed("abc");
  view.UserEditsResult("kept\r\n");
  for (const Case& c : cases) {
    ScopedEnv ca("SSL_CERT_FILE", c.file);
    StartCrawl(app, buffers);
    EXPECT_EQ(view.Status(), head + Gbk(c.file) + Gbk(c.problem));
  }
  EXPECT_EQ(workers.started(), 0);
  EXPECT_EQ(view.ResultText(), "kept\r\n");
  EXPECT_TRUE(engine.Requests().empty());

  ScopedEnv ca("SSL_CERT_FILE", dir / "ca.pem");
  StartCrawl(app, buffers);
  workers.JoinAll();
  EXPECT_EQ(view.ResultText(), "a1\r\na2\r\n");
}

}  // namespace
}  // namespace kw
