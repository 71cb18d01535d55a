// The seed matcher must find exactly what FindText finds, seed by seed, for any seed list.
#include "tools/seed_matcher.h"

#include <gtest/gtest.h>

#include "tools/tests/random_text.h"

namespace kw {
namespace {

bool AnySeedFound(std::string_view line, const std::vector<std::string_view>& seeds) {
  for (std::string_view seed : seeds)
    if (FindText(line, seed) != -1) return true;
  return false;
}

struct Case {
  std::vector<std::string_view> seeds;
  std::string_view line;
  bool found;
};

// Seeds that share prefixes and suffixes, where the search has to fall back to a shorter seed.
TEST(SeedMatcher, OverlappingSeeds) {
  const std::vector<Case> cases = {
      {{"he", "she", "his", "hers"}, "ushers", true},
      {{"abcd", "bce"}, "abce", true},
      {{"abcd", "bcx"}, "abce", false},
      {{"abcd"}, "abcabcd", true},
      {{"aab"}, "aaab", true},
      {{"abc", "c"}, "xxc", true},
      {{"abcde", "cd"}, "abcdx", true},
      {{"xyz"}, "xy", false},
      {{}, "a", false},
      {{""}, "a", true},
      {{""}, "", false},
      {{"a"}, "", false},
      // 0xB9 0xD8 | 0xBC 0xFC: the second byte of the first character is not a start.
      {{"\xD8\xBC"}, "\xB9\xD8\xBC\xFC", false},
      {{"\xBC\xFC"}, "\xB9\xD8\xBC\xFC", true},
      {{"\xB9\xD8\xBC"}, "\xB9\xD8\xBC\xFC", true},
      {{"\xBC"}, "\xB9\xD8", false},
      {{"\xB9"}, "a\xB9", true},  // a lead byte as the line's last byte
      {{"a\xB9"}, "a\xB9", true},
      {{"\xB9\r"}, "\xB9\r\n", true},
      {{"\r\n"}, "\xB9\r\n", false},
      {{"\n"}, "\xB9\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    ASSERT_EQ(AnySeedFound(c.line, c.seeds), c.found);  // the table itself is right
    EXPECT_EQ(SeedMatcher(c.seeds).Matches(c.line), c.found);
  }
}

// Seeds are random pieces and cuts out of the lines themselves, from any byte on (also from the
// middle of a character), so that seeds overlap and nearly match often.
TEST(SeedMatcher, FindsWhatFindTextFindsOnRandomSeedsAndLines) {
  testing::RandomText random(4242);
  for (int round = 0; round < 2000; ++round) {
    std::vector<Text> lines;
    for (int i = 0; i < 30; ++i) lines.push_back(random.Piece(12));
    std::vector<Text> seedTexts;
    const int seedCount = random.Int(0, 8);
    for (int i = 0; i < seedCount; ++i) {
      const Text& line = lines[random.Int(0, 29)];
      if (random.Int(0, 3) == 0 || line.empty()) {
        seedTexts.push_back(random.Piece(3));
      } else {
        const int from = random.Int(0, static_cast<int>(line.size()) - 1);
        seedTexts.push_back(line.substr(from, random.Int(1, 6)));
      }
    }
    const std::vector<std::string_view> seeds(seedTexts.begin(), seedTexts.end());
    const SeedMatcher matcher(seeds);
    for (const Text& line : lines) {
      ASSERT_EQ(matcher.Matches(line), AnySeedFound(line, seeds))
          << "line: " << ::testing::PrintToString(line)
          << " seeds: " << ::testing::PrintToString(seedTexts);
    }
  }
}

}  // namespace
}  // namespace kw
