// The related keywords are cut out of a page byte for byte, with the engine's exact rules: the
// first block only, case counting, "." over line breaks, the 30-quote marking, lazy matches.
#include "crawl/extraction.h"

#include <gtest/gtest.h>

#include "text/gbk.h"

namespace kw {
namespace {

const Text kCaption = Gbk("相关搜索") + "</caption>";

Text Lines(std::initializer_list<Text> keywords) {
  Text text;
  for (const Text& k : keywords) text += k + "\r\n";
  return text;
}

TEST(ExtractRelated, WorkedExample) {
  const Text page = kCaption + "<tr><td><a href=\"/web?query=a\">" + Gbk("甲") +
                    "</a></td><td><a href=\"/web?query=b\">" + Gbk("乙") + "</a></td></tr></table>";
  const Extraction e = ExtractRelated(page);
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.keywords, Lines({Gbk("甲"), Gbk("乙")}));
}

TEST(ExtractRelated, CasesAtTheEdges) {
  const Text beijing = Gbk("北京");
  const Text link = "<tr><td><a href=_u_>" + beijing + "</a></td>";
  struct Case {
    const char* what;
    Text page;
    bool found;
    Text keywords;
  };
  const std::vector<Case> cases = {
      {"empty page", "", false, ""},
      {"no caption", "<table><tr><td><a href=\"x\">k</a></td></tr></table>", false, ""},
      {"caption without an end after it", kCaption + link + "</tr>", false, ""},
      {"the end only before the caption", "</tr></table>" + kCaption + link, false, ""},
      {"marked with underscores", kCaption + link + "</tr></table>", true, Lines({beijing})},
      {"value in double quotes",
       kCaption + "<tr><td><a href=\"u\">" + beijing + "</a></td></tr></table>", true,
       Lines({beijing})},
      {"line breaks between the tags",
       kCaption + "\r\n<tr>\r\n<td><a href=\"u\">" + beijing + "</a>\r\n</td>\r\n</tr></table>",
       true, Lines({beijing})},
      {"form feed and lone LF inside", kCaption + "\f<tr>\n" + link + "</tr></table>", true,
       Lines({beijing})},
      {"end tags in capitals", kCaption + link + "</TR></TABLE>", false, ""},
      {"caption in capitals", Gbk("相关搜索") + "</CAPTION>" + link + "</tr></table>", false, ""},
      {"link end in capitals", kCaption + "<tr><td><a href=_u_>k</A></td></tr></table>", true, ""},
      {"empty block", kCaption + "</tr></table>", true, ""},
      {"block without links", kCaption + "<tr><td>none</td></tr></table>", true, ""},
      {"two blocks: the first only",
       kCaption + link + "</tr></table>" + kCaption + "<tr><td><a href=_v_>x</a></tr></table>",
       true, Lines({beijing})},
      {"the block ends at the first end",
       kCaption + link + "</tr></table><a href=_w_>y</a>" + "</tr></table>", true,
       Lines({beijing})},
      {"markup and entities verbatim",
       kCaption + "<tr><td><a href=\"u\"><b>a</b></a><a href=\"v\">&amp;</a></tr></table>", true,
       Lines({"<b>a</b>", "&amp;"})},
      {"empty link text", kCaption + "<tr><td><a href=\"u\"></a></td></tr></table>", true, "\r\n"},
      {"line break inside a link text",
       kCaption + "<tr><td><a href=\"u\">a\r\nb</a></td></tr></table>", true, "a\r\nb\r\n"},
      {"a quoted cell attribute swallows the link after it",
       kCaption + "<tr><td class=\"c\"><a href=\"u\">k</a></td></tr></table>", true,
       "<a href=_u_>k\r\n"},
      {"NUL and 0x1A bytes of a link text become '?'",
       kCaption + "<tr><td><a href=_u_>a" + std::string(1, '\x1A') + "b</a><a href=_v_>" +
           std::string("\x81\x1A\0c", 4) + "</a></td></tr></table>",
       true, "a?b\r\n\x81??c\r\n"},
      {"link pattern needs the underscore: single quotes are not marked",
       kCaption + "<tr><td><a href='u'>k</a></td></tr></table>", true, ""},
  };
  for (const Case& c : cases) {
    const Extraction e = ExtractRelated(c.page);
    EXPECT_EQ(e.found, c.found) << c.what;
    EXPECT_EQ(e.keywords, c.keywords) << c.what;
  }
}

TEST(ExtractRelated, OnlyTheFirstThirtyQuotesAreMarked) {
  // 16 links with one quoted value each: 32 quotes, so the 16th link keeps its closing quote.
  Text page = kCaption + "<tr>";
  Text expected;
  for (int i = 1; i <= 16; ++i) {
    const std::string k = "k" + std::to_string(i);
    page += "<td><a href=\"/web?query=" + k + "\">" + k + "</a></td>";
    if (i <= 15) expected += k + "\r\n";
  }
  page += "</tr></table>";
  const Extraction e = ExtractRelated(page);
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.keywords, expected);
}

TEST(ExtractRelated, StaysLinearOnPagesFullOfUnfinishedMatches) {
  // Many beginnings of a block with no end after them, and a block full of "_>" with no "</a>":
  // a naive leftmost search would try every beginning against the whole rest of the page.
  Text manyCaptions;
  for (int i = 0; i < 200000; ++i) manyCaptions += kCaption;
  EXPECT_FALSE(ExtractRelated("</tr></table>" + manyCaptions).found);

  Text manyOpenings = kCaption + "<a href=_u_>first</a>";
  for (int i = 0; i < 400000; ++i) manyOpenings += "_>x";
  const Extraction e = ExtractRelated(manyOpenings + "</tr></table>");
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.keywords, "first\r\n");

  // A block near the end of a large page is still found.
  const Text big = std::string(8 << 20, 'y') + kCaption + "<a href=_u_>last</a></tr></table>";
  EXPECT_EQ(ExtractRelated(big).keywords, "last\r\n");
}

TEST(SearchAll, KeepsTheMatchesFoundBeforeTheEngineGivesUp) {
  // The third search backtracks beyond the engine's complexity limit, which it reports with a
  // std::runtime_error (not a regex_error); the two matches before it stand.
  const boost::regex pattern("(a+)+b", boost::regex::perl);
  const std::string subject = "ab ab " + std::string(40, 'a');
  const std::vector<Match> matches = SearchAll(pattern, subject);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(GroupText(matches[0], 0), "ab");
  EXPECT_EQ(GroupText(matches[1], 1), "a");
}

TEST(SearchAll, MatchesAreLeftToRightAndNeverOverlap) {
  const std::string subject = "_>a</a>_>b</a>x_></a>";
  const std::vector<Match> matches = SearchAll(LinkPattern(), subject);
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(GroupText(matches[0], 1), "a");
  EXPECT_EQ(GroupText(matches[1], 1), "b");
  EXPECT_EQ(GroupText(matches[2], 1), "");
  EXPECT_EQ(GroupText(matches[2], 2), "");  // no such group
  EXPECT_TRUE(SearchAll(LinkPattern(), "").empty());
  EXPECT_EQ(SearchAll(LinkPattern(), subject, 1).size(), 1u);
}

TEST(BlockPattern, BeginsWithTheCaptionsGbkBytes) {
  EXPECT_EQ(BlockPattern().str().substr(0, 8), "\xCF\xE0\xB9\xD8\xCB\xD1\xCB\xF7");
}

}  // namespace
}  // namespace kw
