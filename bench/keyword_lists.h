// A deep crawl's worth of result lines for the benchmarks: keywords of common Chinese characters
// (GB2312 level 1: lead bytes 0xB0 to 0xD6, trail bytes 0xA1 to 0xFE) made of words of one to
// three characters, a third of them repeats of earlier lines, each followed by CR LF; and seeds,
// the first 20 of them words (they match often), any further ones three random characters (they
// seldom match). The same lists every time.
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"

namespace kw {

struct Lists {
  Text results;
  Text seeds;
};

inline Lists MakeLists(int lines, int seeds, int leastCharacters = 4, int mostCharacters = 12) {
  std::mt19937 engine(12345);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(engine);
  };
  std::vector<Text> words(400);
  for (Text& word : words) {
    const int characters = pick(1, 3);
    for (int c = 0; c < characters; ++c) {
      word += static_cast<char>(pick(0xB0, 0xD6));
      word += static_cast<char>(pick(0xA1, 0xFE));
    }
  }
  std::vector<Text> keywords;
  keywords.reserve(lines);
  Lists lists;
  for (int i = 0; i < lines; ++i) {
    if (i > 0 && pick(0, 2) == 0) {
      keywords.push_back(keywords[pick(0, i - 1)]);
    } else {
      const int characters = pick(leastCharacters, mostCharacters);
      Text keyword;
      while (static_cast<int>(keyword.size()) < 2 * characters)
        keyword += words[pick(0, static_cast<int>(words.size()) - 1)];
      keyword.resize(2 * characters);
      keywords.push_back(std::move(keyword));
    }
    lists.results += keywords.back();
    lists.results += kCrLf;
  }
  for (int s = 0; s < seeds; ++s) {
    if (s < 20) {
      lists.seeds += words[pick(0, static_cast<int>(words.size()) - 1)];
    } else {
      for (int c = 0; c < 3; ++c) {
        lists.seeds += static_cast<char>(pick(0xB0, 0xD6));
        lists.seeds += static_cast<char>(pick(0xA1, 0xFE));
      }
    }
    lists.seeds += kCrLf;
  }
  return lists;
}

}  // namespace kw
