// A deterministic session of result-box changes, as a crawl and the tools make them: blocks
// appended, tool runs that empty the box and write it back line by line, and whole-text edits.
// The same seed gives the same changes, so a test can replay what a killed process was doing.
#pragma once

#include <cstdint>
#include <random>

#include "core/main_view.h"
#include "text/gbk.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"

namespace kw {

class SaveSession {
 public:
  explicit SaveSession(uint32_t seed) : random_(seed) {
    for (const char* word : {"手机", "价格", "图片", "男鞋", "女鞋", "怎么样", "品牌", "推荐"})
      words_.push_back(Gbk(word));
  }

  // The box is emptied first, as a crawl's start does.
  void Begin(MainView& view) { view.SetResultText(""); }

  // One change or one tool run.
  void Step(MainView& view) {
    const uint32_t choice = random_() % 20;
    if (choice < 14) {
      view.AppendResultText(Block());
    } else if (choice < 16) {
      DuplicateRemoval(view);
    } else if (choice < 18) {
      view.SetSeedText(words_[random_() % words_.size()]);
      SeedRefinement(view);
    } else {
      // A whole-text change of a long box: the rewrite that must never be seen torn.
      Text text = view.ResultText();
      if (text.size() > 48 * 1024) text.clear();
      text += Block();
      view.SetResultText(text);
    }
  }

 private:
  Text Block() {
    Text block;
    const int count = 1 + static_cast<int>(random_() % 12);
    for (int i = 0; i < count; ++i) {
      block += words_[random_() % words_.size()];
      block += words_[random_() % words_.size()];
      block += kCrLf;
    }
    return block;
  }

  std::mt19937 random_;
  std::vector<Text> words_;
};

}  // namespace kw
