// The engine file's first line and the system proxy's settings: what each names, or why none.
#include "crawl/engine_setting.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "crawl/system_proxy.h"
#include "testing/file_modes.h"
#include "testing/temp_dir.h"
#include "text/gbk.h"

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

// UTF-16 with its mark as Notepad's "Unicode" saves it; a first line in no encoding the tool can
// read says so instead of blaming its characters.
TEST(EngineFile, IsReadInTheEncodingItWasSavedIn) {
  auto utf16 = [](const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
  };
  const char* kEncoding = "的编码无法识别（请用记事本另存为 ANSI、UTF-8 或 Unicode 编码）！";
  const char* kNonAscii = " 第一行有非 ASCII 字符（主机名只能用英文字母、数字、- 和 .）！";
  struct Case {
    const char* what;
    std::string bytes;
    std::string host;     // the engine named, "" for the default
    const char* problem;  // what the status says after the path
  };
  const std::vector<Case> cases = {
      {"UTF-16 LE", utf16("https://search.example.com:8443\r\nnext\r\n", false),
       "search.example.com:8443", nullptr},
      {"UTF-16 BE", utf16(" search.example.com \n", true), "search.example.com", nullptr},
      {"UTF-16 LE, empty first line", utf16("\r\nsearch.example.com", false), "", nullptr},
      // A Chinese name in UTF-16 (搜索.com): read, and its characters are what is wrong.
      {"UTF-16 LE, Chinese", std::string("\xFF\xFE\x1C\x64\x22\x7D.\0c\0o\0m\0", 12), "",
       kNonAscii},
      {"UTF-8 with its mark", "\xEF\xBB\xBFsearch.example.com\r\n", "search.example.com", nullptr},
      {"UTF-8, Chinese", "\xE6\x90\x9C\xE7\xB4\xA2.com", "", kNonAscii},
      {"GBK, Chinese", "\xCB\xD1\xCB\xF7.com", "", kNonAscii},
      {"DOS end-of-file mark", "search.example.com\x1A", "search.example.com", nullptr},
      {"UTF-16 LE without its mark", utf16("search.example.com", false).substr(2), "", kEncoding},
      {"UTF-16 BE without its mark", utf16("search.example.com", true).substr(2), "", kEncoding},
      {"garbage", "\x80\xFF\x01\xC3host\x9F", "", kEncoding},
      {"garbage after a good first line", "search.example.com\r\n\x80\xFF\0\xC3",
       "search.example.com", nullptr},
  };
  TempDir dir;
  const Text path = dir / "engine.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.bytes);
    const EngineChoice choice = ChooseEngine(path, "127.0.0.1:18931");
    if (c.problem) {
      EXPECT_FALSE(choice.ok);
      EXPECT_EQ(choice.status, Gbk("  当前状态： 抓取没有开始：") + path +
                                   (c.problem == kEncoding ? Gbk(" ") : Text()) + Gbk(c.problem));
    } else {
      EXPECT_TRUE(choice.ok);
      EXPECT_EQ(choice.engine.host, c.host.empty() ? "127.0.0.1:18931" : c.host);
    }
  }
}

// However large the file, and whatever its permissions, only its start is read: a 200 GB sparse
// file names its engine at once instead of exhausting memory.
TEST(EngineFile, OnlyItsStartIsReadWhateverItsSize) {
  TempDir dir;
  const Text path = dir / "engine.txt";
  WriteBytes(path, "http://big.example:81\r\n");
  std::error_code error;
  std::filesystem::resize_file(path, uint64_t{200} << 30, error);
  // Wine's file system may refuse a file that large; a 2 GB one is still far beyond the bound.
  if (error) std::filesystem::resize_file(path, uint64_t{2} << 30, error);
  ASSERT_FALSE(error) << error.message();
  for (unsigned mode : {0644u, 0444u}) {
    SetMode(path, mode);
    const EngineChoice choice = ChooseEngine(path, "127.0.0.1:18931");
    EXPECT_TRUE(choice.ok) << mode;
    EXPECT_EQ(choice.engine.host, "big.example:81") << mode;
  }
  // A first line longer than what is read is still told as too long a name.
  SetMode(path, 0644);
  WriteBytes(path, std::string(100000, 'a'));
  EXPECT_EQ(ChooseEngine(path, "127.0.0.1:18931").status,
            Gbk("  当前状态： 抓取没有开始：") + path + Gbk(" 第一行的主机名超过 255 个字节！"));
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

// The environment's proxy as libcurl takes it, named for the user without its login.
TEST(SystemProxy, EnvironmentProxyIsNamedAsLibcurlChoosesIt) {
  struct Case {
    std::string http, https, all, no;
    bool overHttps;
    std::string host, expected;
  };
  const std::vector<Case> cases = {
      {"", "", "", "", false, "engine.example", ""},
      {"hp:1", "", "", "", false, "engine.example:80", "hp:1"},
      {"hp:1", "", "", "", true, "engine.example", ""},
      {"hp:1", "", "ap:3", "", true, "engine.example", "ap:3"},
      {"hp:1", "sp:2", "ap:3", "", true, "engine.example", "sp:2"},
      {"", "", "ap:3", "", false, "engine.example", "ap:3"},
      {"hp:1", "", "", "*", false, "engine.example", ""},
      {"hp:1", "", "", "example", false, "engine.example", ""},
      {"hp:1", "", "", ".Example.", false, "engine.EXAMPLE", ""},
      {"hp:1", "", "", "gine.example", false, "engine.example", "hp:1"},
      {"hp:1", "", "", "other, engine.example", false, "engine.example:8080", ""},
      {"hp:1", "", "", "10.0.0.0/8", false, "10.1.2.3:80", ""},
      {"hp:1", "", "", "10.0.0.0/8", false, "11.1.2.3", "hp:1"},
      {"hp:1", "", "", "10.1.2.3", false, "10.1.2.4", "hp:1"},
      {"hp:1", "", "", "::1", false, "[::1]:8080", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.http + " | " + c.https + " | " + c.all + " | " + c.no + " | " + c.host);
    ProxySettings settings;
    settings.httpProxy = c.http;
    settings.httpsProxy = c.https;
    settings.allProxy = c.all;
    settings.noProxy = c.no;
    EXPECT_EQ(EnvironmentProxyFor(settings, c.overHttps, c.host), c.expected);
  }

  const std::vector<std::pair<std::string, std::string>> names = {
      {"http://user:secret@proxy.example:3128/", "proxy.example:3128"},
      {"proxy.example", "proxy.example:1080"},
      {"https://proxy.example", "proxy.example:443"},
      {"socks4://[::1]", "[::1]:1080"},
      {"http://[::1]:8080", "[::1]:8080"},
      {"http://pr\xD0\xB0xy:1\x01", "pr??xy:1?"},
      {"http://", "?"},
  };
  for (const auto& [proxy, shown] : names) EXPECT_EQ(ProxyShownName(proxy), shown) << proxy;
}

}  // namespace
}  // namespace kw
