// The engine file's first line and the system proxy's settings: what each names, or why none.
#include "crawl/engine_setting.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/gbk.h"
#include "crawl/system_proxy.h"
#include "testing/file_modes.h"
#include "testing/temp_dir.h"

namespace kw {
namespace {

TEST(EngineLine, NamesAHostOrSaysWhatIsWrong) {
  struct Case {
    std::string text;
    bool https;
    std::string host;     // empty with problem empty: the line names no engine (the default)
    const char* problem;  // what the status says after "第一行"
  };
  const std::string name255(255, 'a'), name256(256, 'a');
  const std::vector<Case> cases = {
      {"", false, "", nullptr},
      {"  \t\r\nsearch.example.com\r\n", false, "", nullptr},  // only the first line counts
      {"\xEF\xBB\xBF\r\n", false, "", nullptr},
      {"search.example.com", false, "search.example.com", nullptr},
      {"\xEF\xBB\xBF search.example.com:8080 \t\r\nnext line", false, "search.example.com:8080",
       nullptr},
      {"http://127.0.0.1:18931\n", false, "127.0.0.1:18931", nullptr},
      {"HTTPS://Search.Example.com/", true, "Search.Example.com", nullptr},
      {"https://[::1]:8443", true, "[::1]:8443", nullptr},
      {"intranet_host:1", false, "intranet_host:1", nullptr},
      {name255 + ":65535", false, name255 + ":65535", nullptr},
      {name256, false, "", "的主机名超过 255 个字节"},
      {"search example.com", false, "", "中间有空白"},
      {"search\x01.com", false, "", "有控制字符"},
      {"a\rb", false, "", "有控制字符"},
      {"\xCB\xD1\xCB\xF7.com", false, "", "有非 ASCII 字符（主机名只能用英文字母、数字、- 和 .）"},
      {"host:0", false, "", "的端口不是 1 到 65535 之间的数"},
      {"host:65536", false, "", "的端口不是 1 到 65535 之间的数"},
      {"host:", false, "", "的端口不是 1 到 65535 之间的数"},
      {"host:80a", false, "", "的端口不是 1 到 65535 之间的数"},
      {"ftp://host", false, "", "的协议不是 http:// 或 https://"},
      {"httpx://host", false, "", "的协议不是 http:// 或 https://"},
      {"://host", false, "", "的协议不是 http:// 或 https://"},
      {"host/web", false, "", "带有路径（只写主机名，或主机名:端口）"},
      {"https://host//", false, "", "带有路径（只写主机名，或主机名:端口）"},
      {"host?q=1", false, "", "带有路径（只写主机名，或主机名:端口）"},
      {"user@host", false, "", "带有用户名（只写主机名，或主机名:端口）"},
      {"http://", false, "", "没有主机名"},
      {":80", false, "", "没有主机名"},
      {"ho!st", false, "", "的主机名中有不能用的字符"},
      {"::1", false, "", "有多个冒号（IPv6 地址要写在 [ ] 里）"},
      {"[::1", false, "", "的 IPv6 地址缺少 ]"},
      {"[zz]", false, "", "的 IPv6 地址无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const EngineLine line = ParseEngineLine(c.text);
    if (c.problem) {
      EXPECT_EQ(line.kind, EngineLine::Kind::Invalid);
      EXPECT_EQ(line.problem, Gbk(c.problem));
    } else if (c.host.empty()) {
      EXPECT_EQ(line.kind, EngineLine::Kind::Empty);
    } else {
      EXPECT_EQ(line.kind, EngineLine::Kind::Engine);
      EXPECT_EQ(line.engine.host, c.host);
      EXPECT_EQ(line.engine.https, c.https);
    }
  }
}

// The file is read, never written; a read-only one is read as well; one that can't be read stops
// the crawl with a status naming it.
TEST(EngineFile, IsOnlyReadAndTheDefaultStandsInForNone) {
  TempDir dir;
  const Text path = dir / "engine.txt";
  EngineChoice choice = ChooseEngine(path, "127.0.0.1:18931");
  EXPECT_TRUE(choice.ok);
  EXPECT_EQ(choice.engine.host, "127.0.0.1:18931");
  EXPECT_FALSE(FileExists(path));

  WriteBytes(path, "https://search.example.com\r\n");
  SetMode(path, 0444);
  choice = ChooseEngine(path, "127.0.0.1:18931");
  EXPECT_TRUE(choice.ok);
  EXPECT_TRUE(choice.engine.https);
  EXPECT_EQ(choice.engine.host, "search.example.com");
  EXPECT_EQ(ReadBytes(path), "https://search.example.com\r\n");

  std::filesystem::create_directory(dir / "folder.txt");  // a folder where the file should be
  choice = ChooseEngine(dir / "folder.txt", "127.0.0.1:18931");
  EXPECT_FALSE(choice.ok);
  EXPECT_EQ(choice.status,
            Gbk("  当前状态： 抓取没有开始：无法读取 ") + dir / "folder.txt" + Gbk("！"));

  choice = ChooseEngine("", "https://a.example:444");
  EXPECT_TRUE(choice.ok);
  EXPECT_EQ(choice.engine.host, "a.example:444");
}

TEST(SystemProxy, ChoosesTheProxyForTheSchemeAndHonoursTheBypassList) {
  struct Case {
    std::string proxy, bypass;
    bool https;
    std::string host, expected;
  };
  const std::vector<Case> cases = {
      {"", "", false, "engine.example", ""},
      {"proxy:8080", "", false, "engine.example", "http://proxy:8080"},
      {"proxy:8080", "", true, "engine.example:443", "http://proxy:8080"},
      {"http://proxy:8080", "", true, "engine.example", "http://proxy:8080"},
      {"http=hp:1;https=sp:2", "", false, "engine.example", "http://hp:1"},
      {"http=hp:1;https=sp:2", "", true, "engine.example", "http://sp:2"},
      {"http=hp:1 socks=so:3", "", true, "engine.example", "socks4://so:3"},
      {"ftp=fp:1", "", false, "engine.example", ""},
      // The bypass list: names, patterns, <local>, ports; loopback always goes direct.
      {"proxy:8080", "*.example.com;10.*", false, "www.Example.com", ""},
      {"proxy:8080", "*.example.com;10.*", false, "10.1.2.3:80", ""},
      {"proxy:8080", "*.example.com;10.*", false, "example.com", "http://proxy:8080"},
      {"proxy:8080", "<local>", false, "intranet:81", ""},
      {"proxy:8080", "<local>", false, "engine.example", "http://proxy:8080"},
      {"proxy:8080", "engine.example:81", false, "engine.example:81", ""},
      {"proxy:8080", "engine.example:81", false, "engine.example:82", "http://proxy:8080"},
      {"proxy:8080", "", false, "127.0.0.1:18931", ""},
      {"proxy:8080", "", false, "localhost", ""},
      {"proxy:8080", "", true, "[::1]:8443", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy + " | " + c.bypass + " | " + c.host);
    ProxySettings settings;
    settings.fromEnvironment = false;
    settings.proxy = c.proxy;
    settings.bypass = c.bypass;
    EXPECT_EQ(ProxyFor(settings, c.https, c.host), c.expected);
  }
}

}  // namespace
}  // namespace kw
