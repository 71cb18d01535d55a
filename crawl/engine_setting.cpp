#include "crawl/engine_setting.h"

#include "core/gbk.h"
#include "core/text_file.h"

namespace kw {

namespace {

constexpr size_t kMaxHost = 255;
constexpr size_t kMaxRead = 64 * 1024;  // of a read-only engine file: far more than a first line

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A byte a host name may hold: letters, digits, '-', '.' and '_' (some intranet names have one).
bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' ||
         c == '_';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

EngineLine Invalid(const char* problemUtf8) {
  EngineLine line;
  line.kind = EngineLine::Kind::Invalid;
  line.problem = Gbk(problemUtf8);
  return line;
}

}  // namespace

EngineLine ParseEngineLine(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  if (line.empty()) return {};

  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return Invalid("有非 ASCII 字符（主机名只能用英文字母、数字、- 和 .）");
  }
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsBlank(ch)) return Invalid("中间有空白");
    if (c < 0x20 || c == 0x7F) return Invalid("有控制字符");
  }

  Engine engine;
  if (const size_t scheme = line.find("://"); scheme != std::string_view::npos) {
    if (StartsWithNoCase(line, "https://") && scheme == 5) {
      engine.https = true;
    } else if (!StartsWithNoCase(line, "http://") || scheme != 4) {
      return Invalid("的协议不是 http:// 或 https://");
    }
    line.remove_prefix(scheme + 3);
  }
  // A lone "/" after the host is the root, which the query's path replaces anyway.
  if (!line.empty() && line.back() == '/' && line.find('/') == line.size() - 1) {
    line.remove_suffix(1);
  }
  if (line.find_first_of("/?#") != std::string_view::npos) {
    return Invalid("带有路径（只写主机名，或主机名:端口）");
  }
  if (line.find('@') != std::string_view::npos)
    return Invalid("带有用户名（只写主机名，或主机名:端口）");

  std::string_view host = line, port;
  bool hasPort = false;
  if (!line.empty() && line.front() == '[') {  // an IPv6 address: [::1] or [::1]:8080
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return Invalid("的 IPv6 地址缺少 ]");
    host = line.substr(0, close + 1);
    const std::string_view after = line.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Invalid("的 IPv6 地址后面只能跟 :端口");
      hasPort = true;
      port = after.substr(1);
    }
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (inside.find(':') == std::string_view::npos) return Invalid("的 IPv6 地址无效");
    for (char c : inside) {
      if (!IsHex(c) && c != ':' && c != '.') return Invalid("的 IPv6 地址无效");
    }
  } else {
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      if (line.find(':', colon + 1) != std::string_view::npos) {
        return Invalid("有多个冒号（IPv6 地址要写在 [ ] 里）");
      }
      host = line.substr(0, colon);
      port = line.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty()) return Invalid("没有主机名");
    for (char c : host) {
      if (!IsNameByte(c)) return Invalid("的主机名中有不能用的字符");
    }
  }
  if (host.size() > kMaxHost) return Invalid("的主机名超过 255 个字节");
  if (hasPort) {
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) digits = digits && IsDigit(c);
    if (!digits || std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535) {
      return Invalid("的端口不是 1 到 65535 之间的数");
    }
  }

  engine.host = Text(line);
  EngineLine result;
  result.kind = EngineLine::Kind::Engine;
  result.engine = engine;
  return result;
}

EngineChoice ChooseEngine(const Text& path, const Text& fallbackLine) {
  EngineChoice choice;
  const Text notStarted = Gbk("  当前状态： 抓取没有开始：");
  if (!path.empty()) {
    ReadResult file = ReadTextFile(path);
    if (file.unreadable) {
      choice.status = notStarted + Gbk("无法读取 ") + path + Gbk("！");
      return choice;
    }
    if (!file.opened && !file.missing) {
      // A read-only file: the tool only reads this one, so its start is all it takes.
      file.text.reserve(kMaxRead);
      ReadIntoRoom(path, file.text);
    }
    const EngineLine line = ParseEngineLine(file.text);
    if (line.kind == EngineLine::Kind::Invalid) {
      choice.status = notStarted + path + Gbk(" 第一行") + line.problem + Gbk("！");
      return choice;
    }
    if (line.kind == EngineLine::Kind::Engine) {
      choice.ok = true;
      choice.engine = line.engine;
      return choice;
    }
  }
  const EngineLine line = ParseEngineLine(fallbackLine);
  if (line.kind != EngineLine::Kind::Engine) {
    choice.status = notStarted + Gbk("程序内置的搜索引擎地址“") + fallbackLine + Gbk("”无效！");
    return choice;
  }
  choice.ok = true;
  choice.engine = line.engine;
  return choice;
}

}  // namespace kw
