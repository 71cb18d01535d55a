// Cuts the related-searches block out of a result page and collects the keywords linked there.
// Pure functions of their arguments; any thread may call them at any time.
#pragma once

#include <boost/regex.hpp>
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace kw {

struct Extraction {
  bool found = false;  // the page holds a related-searches block (possibly without links)
  // Each link's text followed by CR LF, in page order; a NUL or 0x1A byte of a link's text is
  // '?' here, so that no keyword can cut the result file it is saved to.
  Text keywords;
};

// The keywords of the page's first block between "相关搜索</caption>" and the next
// "</tr></table>". A link's text is what stands between "_>" and the next "</a>", once the
// block's first 30 double quotes have become '_'.
Extraction ExtractRelated(const Text& page);

// One match of a pattern, its positions pointing into the subject that was searched.
using Match = boost::match_results<const char*>;

// The matches of pattern in subject, left to right and never overlapping: each search begins just
// after the end of the match before and sees the rest as a text of its own. At most `limit`
// matches. When the engine gives up on a search (its complexity or memory limit), the list holds
// the matches found before it.
std::vector<Match> SearchAll(const boost::regex& pattern, std::string_view subject,
                             size_t limit = std::numeric_limits<size_t>::max());

// The text capture group n matched; the empty text when it matched nothing.
Text GroupText(const Match& match, int n);

// The two patterns, compiled once with Perl syntax, letter case counting and "." matching every
// byte, line breaks included.
const boost::regex& BlockPattern();
const boost::regex& LinkPattern();

}  // namespace kw
