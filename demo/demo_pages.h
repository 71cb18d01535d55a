// The result pages of the demo search engine: for any keyword a plausible GBK page with some
// ordinary clutter and a related-searches table listing 8 to 10 related keywords, the keyword
// combined with common modifiers. The choice is deterministic, so a crawl of the demo engine
// always finds the same keywords.
#pragma once

#include <string>
#include <vector>

#include "text/text.h"

namespace kw {

// The related keywords the demo engine lists for a keyword (GBK), in page order. A keyword
// carries at most two modifiers, and a modifier it already holds is never added again, so the
// keywords of a deep crawl stay short.
std::vector<Text> DemoRelated(const Text& keyword);

// The related-searches table in the engine's markup: a caption "相关搜索" and one link per
// keyword, <a href="/web?query=...">keyword</a>, five to a row.
Text RelatedTable(const std::vector<Text>& keywords);

// A whole result page for a keyword: search box, a few results, the related table, a footer.
Text ResultPage(const Text& keyword, const std::vector<Text>& related);

// The whole HTTP response (status line, headers, body) the demo engine sends for a request
// target: "/web?query=<keyword>" gives the keyword's result page (the query ends at '&', %XX
// escapes are decoded, bytes of 0x80 and above stand raw); "/" a start page; anything else 404.
std::string DemoResponse(const std::string& target);

// A complete HTTP/1.0 response with a GBK HTML body.
std::string HtmlResponse(int status, const std::string& body, const std::string& extraHeaders = "");

}  // namespace kw
