// The request over TLS with the certificate checked, and through the environment's proxy, against
// servers the test starts on 127.0.0.1: a test CA that SSL_CERT_FILE names, a TLS front with a
// certificate it signed or a self-signed one, and a scripted engine as the proxy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "core/gbk.h"
#include "crawl/extraction.h"
#include "crawl/search_request.h"
#include "testing/temp_dir.h"
#include "testing/test_engine.h"
#include "testing/tls_front.h"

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
  // A proxy that is not there fails the request; it is told like an engine that is not there.
  TestEngine gone;
  const std::string goneHost = gone.host();
  gone.Stop();
  ScopedEnv goneProxy("http_proxy", "http://" + goneHost);
  EXPECT_EQ(FetchResultPage(Engine{false, engine.host()}, "abc").failure, RequestFailure::Refused);
}

}  // namespace
}  // namespace kw
