// Fuzzes the related-search extraction against a plain scan that states its rules directly: the
// first caption with a block end after it, the block up to that end, its first 30 quotes marked,
// then every link text between "_>" and the next "</a>", left to right, any NUL or 0x1A byte of it
// as '?'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crawl/extraction.h"
#include "text/gbk.h"
#include "text/text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::string& Caption() {
  static const std::string caption = kw::Gbk("相关搜索") + "</caption>";
  return caption;
}

// A zero byte followed by a byte t stands for a piece of markup (or, for t % 7 == 6, a zero
// byte), so the fuzzer reaches whole blocks quickly; every page can still be written.
std::string Page(std::string_view input) {
  const std::string_view pieces[] = {Caption(),    "</tr></table>",          "_>", "</a>", "\"",
                                     "<a href=\"", std::string_view("\0", 1)};
  std::string page;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\0' && i + 1 < input.size()) {
      page += pieces[static_cast<unsigned char>(input[++i]) % 7];
    } else {
      page += input[i];
    }
  }
  return page;
}

kw::Extraction Reference(std::string_view page) {
  constexpr std::string_view kEnd = "</tr></table>";
  kw::Extraction result;
  const size_t caption = page.find(Caption());
  if (caption == std::string_view::npos) return result;
  const size_t start = caption + Caption().size();
  const size_t end = page.find(kEnd, start);
  if (end == std::string_view::npos) return result;
  result.found = true;
  const std::string block = kw::ReplaceText(page.substr(start, end - start), "\"", "_", 1, 30);
  for (size_t at = 0;;) {
    const size_t open = block.find("_>", at);
    if (open == std::string::npos) break;
    const size_t close = block.find("</a>", open + 2);
    if (close == std::string::npos) break;
    // A NUL or 0x1A byte, which would cut a file, is kept as '?'.
    for (char c : std::string_view(block).substr(open + 2, close - open - 2)) {
      result.keywords += c == '\0' || c == '\x1A' ? '?' : c;
    }
    result.keywords += kw::kCrLf;
    at = close + 4;
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page = Page(std::string_view(reinterpret_cast<const char*>(data), size));
  const kw::Extraction got = kw::ExtractRelated(page);
  const kw::Extraction want = Reference(page);
  Check(got.found == want.found);
  Check(got.keywords == want.keywords);
  // Without the caption's bytes there is no block, and without a block no keyword.
  if (page.find(Caption()) == std::string::npos) Check(!got.found);
  if (!got.found) Check(got.keywords.empty());
  return 0;
}
