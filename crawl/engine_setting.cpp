#include "crawl/engine_setting.h"

#include "files/text_file.h"
#include "text/gbk.h"

namespace kw {

namespace {

constexpr size_t kMaxHost = 255;
// Of the engine file, whatever its size: far more than a first line (a host is at most 255 bytes).
constexpr size_t kMaxRead = 64 * 1024;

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

namespace {

// Whether bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t more = 0;
    if (c < 0x80) {
      more = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
    } else {
      return false;
    }
    if (i + more >= bytes.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// Whether bytes are well-formed GBK: ASCII, and lead bytes 0x81 to 0xFE each followed by a trail
// byte 0x40 to 0xFE other than 0x7F.
bool IsGbk(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    if (c == 0x80 || c == 0xFF || i + 1 >= bytes.size()) return false;
    const auto trail = static_cast<unsigned char>(bytes[++i]);
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
  }
  return true;
}

// The text of UTF-16 bytes after their byte-order mark, up to the first line's end: ASCII as it
// stands, every other character as a byte 0x80, which no host may hold.
std::string FirstLineOfUtf16(std::string_view bytes, bool bigEndian) {
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]),
               b = static_cast<unsigned char>(bytes[i + 1]);
    const unsigned unit = bigEndian ? (a << 8 | b) : (b << 8 | a);
    if (unit == 0) break;  // the text ends at a NUL, as every file's does
    if (unit == '\n') break;
    text += unit < 0x80 ? static_cast<char>(unit) : '\x80';
  }
  return text;
}

}  // namespace

std::optional<std::string> EngineFileText(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE") return FirstLineOfUtf16(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return FirstLineOfUtf16(bytes.substr(2), true);
  const std::string_view line = bytes.substr(0, bytes.find('\n'));
  // A NUL with text after it on the first line: UTF-16 saved without its mark.
  if (const size_t nul = line.find('\0');
      nul != std::string_view::npos &&
      line.find_first_not_of(std::string_view("\0\r", 2), nul) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view text = bytes.substr(0, FileBytesToText(bytes).size());
  const std::string_view first = text.substr(0, text.find('\n'));
  if (!IsUtf8(first) && !IsGbk(first)) return std::nullopt;
  return std::string(text);
}

EngineChoice ChooseEngine(const Text& path, const Text& fallbackLine) {
  EngineChoice choice;
  const Text notStarted = Gbk("  当前状态： 抓取没有开始：");
  if (!path.empty()) {
    // Only the start of the file is read, whatever its size and permissions: its first line is
    // all that counts.
    std::string start;
    start.reserve(kMaxRead);
    ReadIntoRoom(path, start);
    if (start.empty() && LookAtFile(path).unreadable) {
      choice.status = notStarted + Gbk("无法读取 ") + path + Gbk("！");
      return choice;
    }
    const std::optional<std::string> text = EngineFileText(start);
    if (!text) {
      choice.status = notStarted + path +
                      Gbk(" 的编码无法识别（请用记事本另存为 ANSI、UTF-8 或 Unicode 编码）！");
      return choice;
    }
    const EngineLine line = ParseEngineLine(*text);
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
