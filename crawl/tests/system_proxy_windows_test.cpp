// The system's proxy settings as a request reads them on Windows: written into the current user's
// connection settings in the registry (under wine, the test prefix's) and read back through
// SystemProxy. The value the test replaces is put back at its end.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "crawl/search_request.h"
#include "crawl/system_proxy.h"
#include "testing/test_engine.h"

namespace kw {
namespace {

const wchar_t* const kKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t* const kValue = L"DefaultConnectionSettings";

// The connection settings as the system stores them: a version, a counter, the flags (1: direct,
// 2: a manual proxy), then the proxy list, the bypass list and the configuration script's address,
// each a length and its bytes.
std::vector<BYTE> Settings(const std::string& proxy, const std::string& bypass) {
  std::vector<BYTE> blob;
  auto dword = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  auto text = [&](const std::string& s) {
    dword(static_cast<DWORD>(s.size()));
    blob.insert(blob.end(), s.begin(), s.end());
  };
  dword(0x46);
  dword(1);
  dword(proxy.empty() ? 1 : 3);
  text(proxy);
  text(bypass);
  text("");
  blob.resize(blob.size() + 32, 0);
  return blob;
}

class ConnectionSettings {
 public:
  ConnectionSettings() {
    ok_ = RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                          &key_, nullptr) == ERROR_SUCCESS;
    DWORD size = 0;
    if (ok_ && RegQueryValueExW(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved_.emplace(size);
      RegQueryValueExW(key_, kValue, nullptr, nullptr, saved_->data(), &size);
    }
  }
  ~ConnectionSettings() {
    if (!ok_) return;
    if (saved_) {
      Write(*saved_);
    } else {
      RegDeleteValueW(key_, kValue);
    }
    RegCloseKey(key_);
  }
  bool ok() const { return ok_; }
  bool Write(const std::vector<BYTE>& blob) {
    return RegSetValueExW(key_, kValue, 0, REG_BINARY, blob.data(),
                          static_cast<DWORD>(blob.size())) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
  bool ok_ = false;
  std::optional<std::vector<BYTE>> saved_;
};

TEST(SystemProxyWindows, ReadsTheManualProxyOfTheSystemsSettings) {
  ConnectionSettings settings;
  ASSERT_TRUE(settings.ok());

  ASSERT_TRUE(settings.Write(Settings("proxy.example:8080", "<local>;*.example.com")));
  const ProxySettings manual = SystemProxy();
  EXPECT_FALSE(manual.fromEnvironment);
  EXPECT_EQ(manual.proxy, "proxy.example:8080");
  EXPECT_EQ(manual.bypass, "<local>;*.example.com");
  EXPECT_EQ(ProxyFor(manual, true, "engine.test"), "http://proxy.example:8080");
  EXPECT_EQ(ProxyFor(manual, false, "www.example.com"), "");

  ASSERT_TRUE(settings.Write(Settings("", "")));
  const ProxySettings direct = SystemProxy();
  EXPECT_FALSE(direct.fromEnvironment);
  EXPECT_EQ(ProxyFor(direct, false, "engine.test"), "");
}

// The system's proxy that asks for a login or is down is named as the request's fault, for an http
// and an https engine (the proxy answers before any name is looked up or any TLS is spoken).
TEST(SystemProxyWindows, ProxyFaultsNameTheSystemsProxy) {
  ConnectionSettings settings;
  ASSERT_TRUE(settings.ok());
  TestEngine login, gone;
  login.ServeOthers(
      TestEngine::Page("<p>login</p>", 407, "Proxy-Authenticate: Basic realm=\"kw\"\r\n"));
  const std::string goneHost = gone.host();
  gone.Stop();
  struct Case {
    std::string proxy;
    RequestFailure failure;
  };
  for (const Case& c : {Case{login.host(), RequestFailure::ProxyLogin},
                        Case{goneHost, RequestFailure::ProxyUnreachable}}) {
    ASSERT_TRUE(settings.Write(Settings(c.proxy, "")));
    for (const Engine& engine : {Engine{false, "kw-engine.test"}, Engine{true, "kw-engine.test"}}) {
      const ResultPage page = FetchResultPage(engine, "abc");
      EXPECT_EQ(page.failure, c.failure) << c.proxy << (engine.https ? " https" : " http");
      EXPECT_EQ(page.proxy, c.proxy);
    }
  }
  const auto requests = login.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].line, "GET http://kw-engine.test/web?query=abc HTTP/1.0");
  EXPECT_EQ(requests[1].line.substr(0, 29), "CONNECT kw-engine.test:443 HT");
}

}  // namespace
}  // namespace kw
