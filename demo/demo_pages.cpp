/*
 * Builds each response of the demo engine. DemoResponse decodes a request target into a GBK
 * keyword. DemoRelated derives up to ten related keywords from it, and ResultPage wraps them in
 * fixed markup that HtmlResponse frames as an HTTP/1.0 reply. The modifier list is built once, on
 * first use, and every call shares it. The keyword's FNV-1a hash alone chooses the count of
 * related keywords, the first modifier tried and the page's result count, so the same keyword
 * always gets the same page. Escape and EndsWithCharacters step over GBK two-byte characters, so a
 * second byte is never taken for markup or for a character start.
 */
#include "demo/demo_pages.h"

#include <array>
#include <cstdint>

#include "text/gbk.h"

namespace kw {

namespace {

constexpr size_t kMaxModifiers = 2;  // modifiers a related keyword carries at most

// A function-local static, converted to GBK on the first call. Its twenty entries are what the
// stride of 7 in DemoRelated relies on.
const std::vector<Text>& Modifiers() {
  static const std::vector<Text> modifiers = [] {
    const char* words[] = {"价格",   "图片", "怎么样", "多少钱", "品牌", "推荐", "排行榜",
                           "哪个好", "官网", "批发",   "维修",   "评测", "型号", "大全",
                           "二手",   "配件", "视频",   "厂家",   "报价", "口碑"};
    std::vector<Text> list;
    for (const char* word : words) list.push_back(Gbk(word));
    return list;
  }();
  return modifiers;
}

// 32-bit FNV-1a with its standard offset basis and prime. Unsigned overflow wraps by definition,
// and bytes are widened as unsigned so GBK bytes of 0x80 and above don't sign-extend.
uint32_t Fnv1a(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// True when text ends with suffix and the suffix begins on a character of its own (a two-byte
// character's second byte is no place for it to begin).
bool EndsWithCharacters(std::string_view text, std::string_view suffix) {
  if (suffix.empty() || suffix.size() > text.size()) return false;
  const size_t start = text.size() - suffix.size();
  if (text.substr(start) != suffix) return false;
  // The walk starts at the front because a second byte can look like a lead byte or an ASCII
  // character. Only a walk from the start can tell whether start lands on a character boundary.
  size_t pos = 0;
  while (pos < start) pos += IsLeadByte(text[pos]) ? 2 : 1;
  return pos == start;
}

bool Unreserved(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Every byte outside the unreserved set becomes %XX, each byte of a GBK character included, so one
// two-byte character becomes six characters.
std::string PercentEncode(std::string_view bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' without two hex digits after it stays literal: "a%4" is unchanged, while "%41" becomes
// "A". Decoded bytes may be anything, including NUL and markup characters, which Escape deals with
// later.
std::string PercentDecode(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 &&
        HexValue(bytes[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
      i += 2;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

// Text for HTML: the characters markup gives a meaning are written as entities. A NUL (which a
// decoded query may hold) is dropped.
std::string Escape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A lead byte and the byte after it are copied as a pair, so a second byte equal to '<' or '&'
    // is not turned into an entity. A lead byte at the very end falls through to the switch.
    if (IsLeadByte(c) && i + 1 < text.size()) {
      out += c;
      out += text[++i];  // the second byte belongs to the character, whatever it is
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\0':
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Only the codes this engine sends have phrases; any other code gets the word "Status".
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

std::vector<Text> DemoRelated(const Text& keyword) {
  std::vector<Text> related;
  if (keyword.empty()) return related;
  const std::vector<Text>& modifiers = Modifiers();

  // Split off the modifiers the keyword ends with: stem + held[0] + held[1].
  Text stem = keyword;
  std::vector<Text> held;
  // Strips at most two modifiers from the end, trying the list in order and starting over after
  // each strip. A modifier must leave a non-empty stem, so a keyword that is only a modifier keeps
  // it. held ends up in the keyword's own order.
  for (bool stripped = true; stripped && held.size() < kMaxModifiers;) {
    stripped = false;
    for (const Text& m : modifiers) {
      if (stem.size() > m.size() && EndsWithCharacters(stem, m)) {
        held.insert(held.begin(), m);
        stem.resize(stem.size() - m.size());
        stripped = true;
        break;
      }
    }
  }

  const uint32_t hash = Fnv1a(keyword);
  // For a hash of 0x105 (261): count = 8 + 261 % 3 = 8, and first = (261 >> 8) % 20 = 1.
  const size_t count = 8 + hash % 3;
  const size_t first = (hash >> 8) % modifiers.size();
  for (size_t k = 0; k < modifiers.size() && related.size() < count; ++k) {
    const Text& m = modifiers[(first + k * 7) % modifiers.size()];  // 7 is prime to 20: all visited
    // A modifier found anywhere in the keyword is skipped, so fewer than count are listed when few
    // remain unused. With two held, stem S plus A plus B and a new modifier C give S plus B plus
    // C.
    if (FindText(keyword, m) != -1) continue;
    // A keyword that already carries two modifiers swaps its older one for the new one.
    Text candidate = held.size() < kMaxModifiers ? keyword + m : stem + held.back() + m;
    related.push_back(std::move(candidate));
  }
  return related;
}

// A new row opens before keyword 5, 10 and so on, so eight keywords give rows of five and three.
// The href carries the percent-encoded bytes that DemoResponse decodes back.
Text RelatedTable(const std::vector<Text>& keywords) {
  Text table =
      "<table class=\"related\" cellspacing=\"0\"><caption>" + Gbk("相关搜索") + "</caption><tr>";
  for (size_t i = 0; i < keywords.size(); ++i) {
    if (i > 0 && i % 5 == 0) table += "</tr><tr>";
    table += "<td><a href=\"/web?query=" + PercentEncode(keywords[i]) + "\">" +
             Escape(keywords[i]) + "</a></td>";
  }
  table += "</tr></table>";
  return table;
}

Text ResultPage(const Text& keyword, const std::vector<Text>& related) {
  // The keyword is escaped once here and reused everywhere it appears in markup. The paging links
  // use its percent-encoded form instead.
  const std::string k = Escape(keyword);
  const uint32_t hash = Fnv1a(keyword);
  Text page;
  page +=
      "<!DOCTYPE html>\r\n<html><head><meta http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=gbk\">\r\n<title>" +
      k + Gbk("_演示搜索") + "</title>\r\n";
  page +=
      "<style>body{font:14px sans-serif;margin:20px}.result{margin:12px 0}"
      ".related td{padding:2px 14px 2px 0}</style></head>\r\n<body>\r\n";
  page += "<form action=\"/web\" method=\"get\"><input type=\"text\" name=\"query\" value=\"" + k +
          "\"><input type=\"submit\" value=\"" + Gbk("搜索") + "\"></form>\r\n";
  // The count 1000 + hash % 90000 lies between 1000 and 90999 and repeats for the same keyword.
  page += "<div class=\"stats\">" + Gbk("找到相关结果约 ") + std::to_string(1000 + hash % 90000) +
          Gbk(" 个") + "</div>\r\n";
  const char* kinds[] = {"百科", "最新资讯", "论坛讨论", "用户评价"};
  for (int i = 0; i < 4; ++i) {
    page += "<div class=\"result\"><h3><a href=\"/go?r=" + std::to_string(i + 1) + "\">" + k +
            " - " + Gbk(kinds[i]) + "</a></h3>\r\n<p>" + Gbk("关于“") + k +
            Gbk("”的网页，整理了常见问题与相关信息。") + "</p></div>\r\n";
  }
  // With no related keywords the table is left out entirely.
  if (!related.empty()) page += RelatedTable(related) + "\r\n";
  // The '&' is written as an entity in the href. Because DemoResponse cuts the query at '&',
  // page=2 and page=3 return the same page as page 1.
  page += "<div class=\"pages\"><b>1</b> <a href=\"/web?query=" + PercentEncode(keyword) +
          "&amp;page=2\">2</a> <a href=\"/web?query=" + PercentEncode(keyword) +
          "&amp;page=3\">3</a></div>\r\n";
  page += "<div class=\"footer\">" + Gbk("演示搜索引擎，仅在本机运行。") +
          "</div>\r\n</body></html>\r\n";
  return page;
}

// Each header in extraHeaders must end in CR LF, since the blank line follows straight after it.
// Content-Length counts the body's bytes.
std::string HtmlResponse(int status, const std::string& body, const std::string& extraHeaders) {
  return "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) +
         "\r\nServer: demo-engine\r\nContent-Type: text/html; charset=gbk\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

// The prefix must match from the first byte. An empty query gives a result page with an empty
// keyword and no related table. For /web?query=%C4%E3&page=2 the keyword is the two bytes C4 E3.
std::string DemoResponse(const std::string& target) {
  static const std::string kPrefix = "/web?query=";
  if (target.compare(0, kPrefix.size(), kPrefix) == 0) {
    std::string_view query = std::string_view(target).substr(kPrefix.size());
    query = query.substr(0, query.find('&'));
    const Text keyword = PercentDecode(query);
    return HtmlResponse(200, ResultPage(keyword, DemoRelated(keyword)));
  }
  if (target == "/") {
    return HtmlResponse(200, "<html><head><title>" + Gbk("演示搜索") +
                                 "</title></head><body><form action=\"/web\"><input "
                                 "name=\"query\"></form></body></html>\r\n");
  }
  return HtmlResponse(404, "<html><body>" + Gbk("找不到该页面") + "</body></html>\r\n");
}

}  // namespace kw
