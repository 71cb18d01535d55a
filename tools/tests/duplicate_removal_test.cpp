// Duplicate removal keeps the last occurrence of every non-empty line, compares bytes exactly and
// keeps every empty line; its output is written line by line through the view.
#include "tools/duplicate_removal.h"

#include <gtest/gtest.h>

#include "testing/recording_view.h"
#include "testing/text_support.h"
#include "text/gbk.h"
#include "tools/tests/random_text.h"

namespace kw {
namespace {

Text StartStatus(int n) {
  return Gbk("  现在开始对 ") + NumberToText(n) + Gbk("行 关键词进行去重复操作，");
}
Text EndStatus(int count) {
  return Gbk(" 去重复完成，现在还有 ") + NumberToText(count) + Gbk(" 个结果关键词！");
}

struct Case {
  const char* name;
  Text box;
  Text expected;
  int lines;
  int kept;
};

TEST(DuplicateRemoval, KeepsLastOccurrenceByExactBytes) {
  const std::vector<Case> cases = {
      {"worked example", "a\r\nb\r\na\r\n\r\n\r\nb", "a\r\n\r\n\r\nb\r\n", 6, 4},
      {"worked example, closing CR LF", "a\r\nb\r\na\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\nb\r\n", 6, 4},
      {"single line", "x", "x\r\n", 1, 1},
      {"single line, closing CR LF", "x\r\n", "x\r\n", 1, 1},
      {"one empty line", "\r\n", "\r\n", 1, 1},
      {"empty lines are never repeats", "\r\n\r\n\r\n", "\r\n\r\n\r\n", 3, 3},
      {"empty last line", "a\r\na\r\n\r\n", "a\r\n\r\n", 3, 2},
      {"letter case counts", "Abc\r\nabc", "Abc\r\nabc\r\n", 2, 2},
      {"trailing blank counts", "ab\r\nab ", "ab\r\nab \r\n", 2, 2},
      {"shorter line inside a longer one", Gbk("鞋\r\n男鞋"), Gbk("鞋\r\n男鞋\r\n"), 2, 2},
      {"alternating repeats", "x\r\ny\r\nx\r\ny\r\nx", "y\r\nx\r\n", 5, 2},
      {"Chinese repeats", Gbk("男鞋\r\n女鞋\r\n男鞋"), Gbk("女鞋\r\n男鞋\r\n"), 3, 2},
      // A lead byte before CR LF carries the CR into its character: each of these lines holds
      // a CR LF of its own, and the two are the same bytes.
      {"CR LF inside a line", "\xB9\r\nx\r\n\xB9\r\nx", "\xB9\r\nx\r\n", 2, 1},
      {"lone CR and LF are ordinary bytes", "a\rb\r\na\nb\r\na\rb", "a\nb\r\na\rb\r\n", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingView view;
    view.UserEditsResult(c.box);
    DuplicateRemoval(view);
    EXPECT_EQ(view.ResultText(), c.expected);
    EXPECT_EQ(view.Status(), StartStatus(c.lines) + EndStatus(c.kept));
  }
}

TEST(DuplicateRemoval, StatusTextsLetterForLetter) {
  RecordingView view;
  view.UserEditsResult("a\r\nb\r\na\r\n\r\n\r\nb");
  DuplicateRemoval(view);
  EXPECT_EQ(GbkToUtf8(view.Status()),
            "  现在开始对 6行 关键词进行去重复操作， 去重复完成，现在还有 4 个结果关键词！");
}

// The box is read once, emptied, written back one line per call, then read for the count.
TEST(DuplicateRemoval, TalksToTheViewStepByStep) {
  RecordingView view;
  view.UserEditsResult("a\r\nb\r\na");
  DuplicateRemoval(view);
  const std::vector<RecordingView::Call> calls = view.Calls();
  std::vector<std::pair<std::string, Text>> got;
  for (const auto& call : calls) got.emplace_back(call.op, call.text);
  const std::vector<std::pair<std::string, Text>> expected = {
      {"ResultText", ""},
      {"SetStatus", StartStatus(3)},
      {"SetResultText", ""},
      {"AppendResultText", "b\r\n"},
      {"AppendResultText", "a\r\n"},
      {"ResultText", ""},
      {"AppendStatus", EndStatus(2)},
  };
  EXPECT_EQ(got, expected);
}

TEST(DuplicateRemoval, EmptyBoxReportsZeroAndStaysEmpty) {
  RecordingView view;
  DuplicateRemoval(view);
  EXPECT_EQ(view.ResultText(), "");
  EXPECT_EQ(view.Status(), StartStatus(0) + EndStatus(0));
  int sets = 0, appends = 0;
  for (const auto& call : view.Calls()) {
    sets += call.op == "SetResultText";
    appends += call.op == "AppendResultText";
  }
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(appends, 0);
}

// Saving is the box's change reaction's business: the run raises one replacement (the emptying)
// and then one append per kept line, each naming exactly the bytes it added.
TEST(DuplicateRemoval, EveryWriteIsAChangeOfTheBox) {
  RecordingView view;
  view.UserEditsResult("a\r\nb\r\na\r\n\r\nb");
  std::vector<BoxChange::Kind> kinds;
  std::vector<Text> appended;
  std::vector<size_t> sizes;
  view.BindResultChanged([&](const BoxChange& change) {
    kinds.push_back(change.kind);
    appended.emplace_back(change.appended);
    sizes.push_back(change.sizeAfter);
  });
  DuplicateRemoval(view);
  using K = BoxChange::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Replaced, K::Appended, K::Appended, K::Appended}));
  EXPECT_EQ(appended, (std::vector<Text>{"", "a\r\n", "\r\n", "b\r\n"}));
  EXPECT_EQ(sizes, (std::vector<size_t>{0, 3, 5, 8}));
}

// The steps as first written down: every line against every later one until the first repeat.
Text LiteralDuplicateRemoval(const Text& box) {
  const LineList lines = SplitLines(box);
  const size_t n = lines.size();
  Text out;
  if (n == 0) return out;
  for (size_t i = 0; i + 1 < n; ++i) {
    bool repeat = false;
    for (size_t j = i + 1; j < n && !repeat; ++j)
      repeat = TextLength(lines[j]) == TextLength(lines[i]) && FindText(lines[j], lines[i]) != -1;
    if (!repeat) out += lines[i] + "\r\n";
  }
  out += lines[n - 1] + "\r\n";
  return out;
}

TEST(DuplicateRemoval, MatchesTheLineByLineComparisonOnRandomLists) {
  testing::RandomText random(20240611);
  for (int round = 0; round < 3000; ++round) {
    const Text box = random.Box(30, 5);
    const Text expected = LiteralDuplicateRemoval(box);
    RecordingView view;
    view.UserEditsResult(box);
    DuplicateRemoval(view);
    ASSERT_EQ(view.ResultText(), expected) << "box: " << ::testing::PrintToString(box);
    const int lines = static_cast<int>(SplitLines(box).size());
    const int kept = static_cast<int>(SplitLines(expected).size());
    ASSERT_EQ(view.Status(), StartStatus(lines) + EndStatus(kept));
  }
}

}  // namespace
}  // namespace kw
