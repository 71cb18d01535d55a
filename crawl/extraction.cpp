#include "crawl/extraction.h"

#include <stdexcept>

#include "text/gbk.h"

namespace kw {

namespace {

constexpr std::string_view kBlockEnd = "</tr></table>";
constexpr std::string_view kLinkStart = "_>";
constexpr std::string_view kLinkEnd = "</a>";
constexpr int32_t kQuotesMarked = 30;

// Every match of a pattern ends with `end`, so nothing after the last `end` can take part in
// one. Cutting it off keeps the search linear when a page holds many beginnings of a match but
// no end after them; the matches are the same.
std::string_view UpToLast(std::string_view subject, std::string_view end) {
  const size_t at = subject.rfind(end);
  return at == std::string_view::npos ? std::string_view() : subject.substr(0, at + end.size());
}

// Every match begins with `start`, and the patterns have no anchors and look at nothing before a
// match, so the search may begin where `start` first stands; the matches are the same.
std::string_view FromFirst(std::string_view subject, std::string_view start) {
  const size_t at = subject.find(start);
  return at == std::string_view::npos ? std::string_view() : subject.substr(at);
}

const Text& Caption() {
  static const Text caption = Gbk("相关搜索") + "</caption>";
  return caption;
}

}  // namespace

const boost::regex& BlockPattern() {
  static const boost::regex pattern(Caption() + "(.*?)</tr></table>", boost::regex::perl);
  return pattern;
}

const boost::regex& LinkPattern() {
  static const boost::regex pattern("_>(.*?)</a>", boost::regex::perl);
  return pattern;
}

std::vector<Match> SearchAll(const boost::regex& pattern, std::string_view subject, size_t limit) {
  std::vector<Match> matches;
  const char* at = subject.data();
  const char* const end = subject.data() + subject.size();
  while (at < end && matches.size() < limit) {
    Match match;
    try {
      // match_default: "." matches CR and LF; no match_prev_avail, so the rest is a text of
      // its own.
      if (!boost::regex_search(at, end, match, pattern, boost::match_default)) break;
    } catch (const std::runtime_error&) {
      break;  // the engine gave up on this search: keep what was found before
    }
    // Both patterns hold fixed characters, so a match is never empty; step on regardless.
    at = match[0].second > at ? match[0].second : at + 1;
    matches.push_back(std::move(match));
  }
  return matches;
}

Text GroupText(const Match& match, int n) {
  if (n < 0 || static_cast<size_t>(n) >= match.size() || !match[n].matched) return {};
  return Text(match[n].first, match[n].second);
}

Extraction ExtractRelated(const Text& page) {
  const std::vector<Match> blocks =
      SearchAll(BlockPattern(), FromFirst(UpToLast(page, kBlockEnd), Caption()), 1);
  if (blocks.empty()) return {};
  const Text marked = ReplaceText(GroupText(blocks.front(), 1), std::string_view(&kQuote, 1), "_",
                                  1, kQuotesMarked);
  Extraction result;
  result.found = true;
  for (const Match& link :
       SearchAll(LinkPattern(), FromFirst(UpToLast(marked, kLinkEnd), kLinkStart))) {
    const auto& group = link[1];
    const size_t from = result.keywords.size();
    result.keywords.append(group.first, group.second);
    // A NUL or 0x1A byte ends a file's text when it is read: in a result file it would cut off
    // every keyword after it, so the keyword holds '?' in its place.
    for (size_t i = from; i < result.keywords.size(); ++i) {
      if (result.keywords[i] == '\0' || result.keywords[i] == '\x1A') result.keywords[i] = '?';
    }
    result.keywords += kCrLf;
  }
  return result;
}

}  // namespace kw
