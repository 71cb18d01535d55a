// Seed refinement keeps the result lines that hold a seed where FindText finds it, in their order,
// each once; it reads the seed box and never changes it.
#include "tools/seed_refinement.h"

#include <gtest/gtest.h>

#include "testing/recording_view.h"
#include "testing/text_support.h"
#include "text/gbk.h"
#include "tools/tests/random_text.h"

namespace kw {
namespace {

// Builds the opening status the tool sets: n is the number of result lines and m the number of
// seed lines, each put between the fixed GBK phrases with NumberToText.
Text StartStatus(int n, int m) {
  return Gbk("  现在开始对 ") + NumberToText(n) + Gbk("行 关键词进行提纯操作，对比种子有 ") +
         NumberToText(m) + Gbk(" 个，");
}
// The closing status the tool appends right after the opening one, with count as the number of
// lines kept; the two together make the whole status line.
Text EndStatus(int count) {
  return Gbk(" 提纯完成，现在还有 ") + NumberToText(count) + Gbk(" 个结果关键词！");
}

// One table row: the two box texts put in, the result box expected after the run, and the three
// counts the status must show.
struct Case {
  const char* name;
  Text seeds;
  Text results;
  Text expected;
  // Counts are as SplitLines sees the boxes: in the worked example the result box has four lines,
  // the empty third one included, the seed box has one, and two lines are kept.
  int resultLines;
  int seedLines;
  int kept;
};

TEST(SeedRefinement, KeepsLinesThatHoldASeed) {
  const std::vector<Case> cases = {
      {"worked example", Gbk("鞋"), Gbk("男鞋\r\n衣服\r\n\r\n女鞋"), Gbk("男鞋\r\n女鞋\r\n"), 4, 1,
       2},
      {"two seeds in one line: written once", Gbk("鞋\r\n男"), Gbk("男鞋"), Gbk("男鞋\r\n"), 1, 2,
       1},
      {"order of the results, not of the seeds", Gbk("帽\r\n鞋"), Gbk("鞋子\r\n帽子\r\n袜子"),
       Gbk("鞋子\r\n帽子\r\n"), 3, 2, 2},
      {"letter case counts", "ABC", "abc\r\nxABCx", "xABCx\r\n", 2, 1, 1},
      {"blanks count", "a b", "ab\r\na b c", "a b c\r\n", 2, 1, 1},
      {"repeats that pass all stay", "a", "ab\r\nab\r\nc", "ab\r\nab\r\n", 3, 1, 2},
      {"empty seed line keeps every non-empty line", Gbk("鞋\r\n\r\n帽"),
       Gbk("男鞋\r\n衣服\r\n\r\n帽子"), Gbk("男鞋\r\n衣服\r\n帽子\r\n"), 4, 3, 3},
      {"two CR LF at the end make an empty seed", "zz\r\n\r\n", "a\r\nb", "a\r\nb\r\n", 2, 2, 2},
      {"one CR LF at the end makes no empty seed", Gbk("鞋\r\n"), Gbk("男鞋\r\n衣服"),
       Gbk("男鞋\r\n"), 2, 1, 1},
      {"empty seed box keeps nothing", "", "a\r\nb", "", 2, 0, 0},
      {"empty result box", Gbk("鞋"), "", "", 0, 1, 0},
      {"both empty", "", "", "", 0, 0, 0},
      // '丶' is 0xD8 0xBC, which stands in '关键' (0xB9 0xD8 0xBC 0xFC) from its second byte on.
      {"no match from the middle of a character", Gbk("丶"), Gbk("关键"), "", 1, 1, 0},
      {"a seed longer than the line", Gbk("关键词"), Gbk("关键"), "", 1, 1, 0},
      // A seed whose last byte is a lead byte matches a character that begins with that byte.
      {"seed ending in a lead byte", "\xB9", Gbk("关键\r\n键关"), Gbk("关键\r\n键关\r\n"), 2, 1, 2},
      {"lead byte seed against a trail byte", "\xD8", Gbk("关键"), "", 1, 1, 0},
      {"ASCII trail byte is not a character start", "@", "\x81@\r\na@", "a@\r\n", 2, 1, 1},
  };
  // Each case gets a fresh view, so the calls and change counts of one case never reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingView view;
    view.UserEditsSeed(c.seeds);
    view.UserEditsResult(c.results);
    SeedRefinement(view);
    EXPECT_EQ(view.ResultText(), c.expected);
    EXPECT_EQ(view.Status(), StartStatus(c.resultLines, c.seedLines) + EndStatus(c.kept));
    // The seed box must come out exactly as it went in.
    EXPECT_EQ(view.SeedText(), c.seeds);
    EXPECT_EQ(view.seedChanges(), 1);  // only the edit above
  }
}

TEST(SeedRefinement, StatusTextsLetterForLetter) {
  RecordingView view;
  view.UserEditsSeed(Gbk("鞋"));
  view.UserEditsResult(Gbk("男鞋\r\n衣服\r\n\r\n女鞋"));
  SeedRefinement(view);
  EXPECT_EQ(
      GbkToUtf8(view.Status()),
      "  现在开始对 4行 关键词进行提纯操作，对比种子有 1 个， 提纯完成，现在还有 2 个结果关键词！");
}

// Pins the exact order of view calls: both boxes read, the start status set, the result box
// emptied, one append per kept line with CR LF added, a last read of the result box, then the end
// status appended. Reads are recorded with empty text, so only writes carry text.
TEST(SeedRefinement, TalksToTheViewStepByStep) {
  RecordingView view;
  view.UserEditsSeed("a");
  view.UserEditsResult("ab\r\nc\r\nca");
  SeedRefinement(view);
  // Keeps only each call's name and text, so the comparison ignores anything else a recorded call
  // holds.
  std::vector<std::pair<std::string, Text>> got;
  for (const auto& call : view.Calls()) got.emplace_back(call.op, call.text);
  const std::vector<std::pair<std::string, Text>> expected = {
      {"SeedText", ""},
      {"ResultText", ""},
      {"SetStatus", StartStatus(3, 1)},
      {"SetResultText", ""},
      {"AppendResultText", "ab\r\n"},
      {"AppendResultText", "ca\r\n"},
      {"ResultText", ""},
      {"AppendStatus", EndStatus(2)},
  };
  EXPECT_EQ(got, expected);
}

// The steps as first written down: every result line against the seeds in order.
Text LiteralSeedRefinement(const Text& seedBox, const Text& resultBox) {
  // Reference run with no matcher: each result line is tried against the seeds in their order, and
  // the first hit writes the line with CR LF; a line that matches no seed is dropped.
  const LineList seeds = SplitLines(seedBox);
  const LineList results = SplitLines(resultBox);
  Text out;
  for (size_t r = 0; r < results.size(); ++r) {
    for (size_t s = 0; s < seeds.size(); ++s) {
      if (FindText(results[r], seeds[s]) != -1) {
        out += results[r] + "\r\n";
        // Leaving at the first matching seed writes a line that holds two seeds only once.
        break;
      }
    }
  }
  return out;
}

// A fixed engine seed makes every round replay exactly, and the printed boxes show which input
// failed.
TEST(SeedRefinement, MatchesTheLineByLineSearchOnRandomLists) {
  testing::RandomText random(77031);
  for (int round = 0; round < 3000; ++round) {
    // Seed boxes are small, up to 4 lines of up to 3 bytes, so seeds are short and match often;
    // result boxes have up to 25 lines of up to 8 bytes.
    const Text seeds = random.Box(4, 3);
    const Text results = random.Box(25, 8);
    const Text expected = LiteralSeedRefinement(seeds, results);
    RecordingView view;
    view.UserEditsSeed(seeds);
    view.UserEditsResult(results);
    SeedRefinement(view);
    ASSERT_EQ(view.ResultText(), expected) << "seeds: " << ::testing::PrintToString(seeds)
                                           << " results: " << ::testing::PrintToString(results);
    // The status counts come from SplitLines on the same texts, so an empty result box gives 0, as
    // the table's empty cases show.
    const int n = static_cast<int>(SplitLines(results).size());
    const int m = static_cast<int>(SplitLines(seeds).size());
    const int kept = static_cast<int>(SplitLines(expected).size());
    ASSERT_EQ(view.Status(), StartStatus(n, m) + EndStatus(kept));
  }
}

}  // namespace
}  // namespace kw
