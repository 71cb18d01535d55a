// Two crawls at once share the level buffers and the result box: every buffer update and every
// copy a level takes must be indivisible, so both buffers end up made of whole blocks. Meant to
// run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <map>

#include "crawl/crawl_chain.h"
#include "testing/recording_view.h"
#include "testing/test_engine.h"
#include "testing/worker_tracker.h"

namespace kw {
namespace {

using namespace std::chrono_literals;

// Splits a buffer (each block followed by an empty line) or the result box (blocks back to back,
// each block's last keyword ending in 'z') into its blocks.
std::vector<Text> Blocks(const Text& text, bool separatedByEmptyLines) {
  std::vector<Text> blocks;
  Text block;
  for (const Text& line : SplitLines(text)) {
    if (separatedByEmptyLines && line.empty()) {
      blocks.push_back(block);
      block.clear();
      continue;
    }
    block += line + "\r\n";
    if (!separatedByEmptyLines && line.back() == 'z') {
      blocks.push_back(block);
      block.clear();
    }
  }
  EXPECT_TRUE(block.empty()) << "a torn block at the end: " << block;
  return blocks;
}

TEST(TwoChains, BuffersHoldWholeBlocks) {
  TestEngine engine;
  RecordingView view;
  App app(view);
  LevelBuffers buffers;
  WorkerTracker workers;
  app.engineHost = engine.host();
  app.startWorker = workers.Starter();
  app.state.delayText.Set("1");
  app.state.depthText.Set("2");

  // Chain p crawls p0..p19, chain q crawls q0..q19. Each keyword's block has three keywords;
  // the second level's pages have blocks of two.
  std::map<Text, int> expected1, expected2;  // block -> how often it must be in buffer 1 / 2
  Text seeds[2];
  for (const char* chain : {"p", "q"}) {
    Text& s = seeds[chain[0] == 'q'];
    for (int i = 0; i < 20; ++i) {
      const Text k = chain + std::to_string(i);
      s += k + "\r\n";
      std::vector<Text> related = {k + "-a", k + "-b", k + "-z"};
      engine.ServeKeyword(k, TestEngine::Related(related));
      expected1[related[0] + "\r\n" + related[1] + "\r\n" + related[2] + "\r\n"]++;
      for (const Text& r : related) {
        engine.ServeKeyword(r, TestEngine::Related({r + "1", r + "z"}));
        expected2[r + "1\r\n" + r + "z\r\n"]++;
      }
    }
  }

  // The second click comes once the first chain's level 1 has read the seed box.
  view.UserEditsSeed(seeds[0]);
  StartCrawl(app, buffers);
  ASSERT_TRUE(view.WaitUntil(
      [](const RecordingView& v) {
        int reads = 0;
        for (const auto& call : v.Calls()) reads += call.op == "SeedText";
        return reads >= 2;
      },
      10s));
  view.UserEditsSeed(seeds[1]);
  StartCrawl(app, buffers);
  ASSERT_TRUE(view.WaitForMessages(2, 60s));
  workers.JoinAll();

  std::map<Text, int> found1, found2;
  for (const Text& b : Blocks(buffers.Copy(1), true)) found1[b]++;
  for (const Text& b : Blocks(buffers.Copy(2), true)) found2[b]++;
  EXPECT_EQ(found1, expected1);
  // Both chains' level 2 crawled the whole of buffer 1 or the part that was there when it began:
  // every block of buffer 2 is whole and known, each at least once.
  for (const auto& [block, count] : found2) {
    EXPECT_EQ(expected2.count(block), 1u) << block;
  }
  for (const auto& [block, count] : expected2) EXPECT_GE(found2[block], 1) << block;
  for (const Text& b : Blocks(view.ResultText(), false)) {
    EXPECT_TRUE(expected1.count(b) || expected2.count(b)) << b;
  }
}

}  // namespace
}  // namespace kw
