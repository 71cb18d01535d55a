// Two crawls, two tool runs and category switches at once, with every box change saved to the
// category's files. Meant to run under ThreadSanitizer as well. As in the tool, every call a
// worker makes on the window is carried out on the window's thread (here the test's main thread,
// which also switches categories) while the worker waits; afterwards the files hold what the
// boxes hold and every line in them is a whole line that some run wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/categories.h"
#include "crawl/crawl_chain.h"
#include "testing/file_modes.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "testing/test_engine.h"
#include "testing/worker_tracker.h"
#include "text/gbk.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A view whose calls from other threads are handed to the thread that made it and carried out
// there one at a time, in order, while the caller waits: the window's thread of the tool.
class WindowThreadView : public MainView {
 public:
  explicit WindowThreadView(MainView& inner) : inner_(inner) {}

  Text SeedText() override {
    return Run([this] { return inner_.SeedText(); });
  }
  void SetSeedText(Text text) override {
    Run([&] { inner_.SetSeedText(std::move(text)); });
  }
  Text ResultText() override {
    return Run([this] { return inner_.ResultText(); });
  }
  void SetResultText(Text text) override {
    Run([&] { inner_.SetResultText(std::move(text)); });
  }
  void AppendResultText(const Text& text) override {
    Run([&] { inner_.AppendResultText(text); });
  }
  void SetStatus(const Text& text) override {
    Run([&] { inner_.SetStatus(text); });
  }
  void AppendStatus(const Text& text) override {
    Run([&] { inner_.AppendStatus(text); });
  }
  void SetDepthText(const Text& text) override {
    Run([&] { inner_.SetDepthText(text); });
  }
  void SetDelayText(const Text& text) override {
    Run([&] { inner_.SetDelayText(text); });
  }
  void SetCategoryCaption(int n, const Text& text) override {
    Run([&] { inner_.SetCategoryCaption(n, text); });
  }
  Answer ShowMessage(const Text& text, const Text& title, Buttons buttons) override {
    return Run([&] { return inner_.ShowMessage(text, title, buttons); });
  }

  // On the window's thread: carries out the calls handed over, waiting up to `wait` for one, and
  // runs afterCall after each.
  void ProcessCalls(std::chrono::milliseconds wait, const std::function<void()>& afterCall) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, wait, [this] { return !calls_.empty(); });
    while (!calls_.empty()) {
      std::function<void()> call = std::move(calls_.front());
      calls_.pop_front();
      lock.unlock();
      call();
      afterCall();
      lock.lock();
    }
  }

 private:
  template <typename F>
  auto Run(F f) -> decltype(f()) {
    if (std::this_thread::get_id() == window_) return f();
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto done = task.get_future();
    {
      std::lock_guard lock(mutex_);
      calls_.push_back([&task] { task(); });
    }
    arrived_.notify_one();
    return done.get();
  }

  MainView& inner_;
  const std::thread::id window_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> calls_;
};

Text Lines(const std::vector<Text>& lines) {
  Text text;
  for (const Text& line : lines) text += line + "\r\n";
  return text;
}

TEST(Stress, CrawlsToolsAndCategorySwitchesAtOnce) {
  TempDir dir;
  ScopedWorkingDir cwd(dir.path());
  ASSERT_EQ(MakeFolder("data"), 0);

  // Every line any run can write: the result files' lines and the keywords the engine lists.
  std::set<Text> known;
  std::vector<Text> result1, result2;
  for (int i = 0; i < 1500; ++i) result1.push_back("r" + std::to_string(i % 700));
  for (int i = 0; i < 300; ++i) result2.push_back("s" + std::to_string(i));
  WriteBytes("data/jg-1.txt", Lines(result1));
  WriteBytes("data/jg-2.txt", Lines(result2));
  WriteBytes("data/zz-1.txt", Lines({"r1", "p"}));
  WriteBytes("data/zz-2.txt", Lines({"s2"}));
  known.insert(result1.begin(), result1.end());
  known.insert(result2.begin(), result2.end());

  TestEngine engine;
  Text seeds[2];
  for (const char* chain : {"p", "q"}) {
    for (int i = 0; i < 12; ++i) {
      const Text k = chain + std::to_string(i);
      seeds[chain[0] == 'q'] += k + "\r\n";
      const std::vector<Text> related = {k + "-a", k + "-b", k + "-c"};
      engine.ServeKeyword(k, TestEngine::Related(related));
      known.insert(related.begin(), related.end());
      for (const Text& r : related) {
        engine.ServeKeyword(r, TestEngine::Related({r + "1", r + "2"}));
        known.insert({r + "1", r + "2"});
      }
    }
  }

  RecordingView recording;
  WindowThreadView window(recording);
  App app(window);
  LevelBuffers buffers;
  BindBoxReactions(app, recording);
  WorkerTracker workers;
  app.startWorker = workers.Starter();
  app.engineHost = engine.host();
  app.state.delayText.Set("1");
  app.state.depthText.Set("2");
  SelectCategory(app, 1);

  // While the user keeps switching categories, both tools start on category 1's lists, then the
  // first crawl, then the second once the first one's level 1 has read the seed box. At every
  // switch the files of the category left hold what its boxes hold, except while a tool run writes
  // the list back into the result box: its file then keeps the list it held before, the last one
  // it agreed with the box on, and the run is given up for it. Nothing writes them after.
  auto count = [&](const std::string& op) {
    int n = 0;
    for (const auto& call : recording.Calls()) n += call.op == op;
    return n;
  };
  const Text toolStarted = Gbk("  现在开始对 ");
  auto toolsStarted = [&] {
    int n = 0;
    for (const Text& status : recording.Statuses()) n += status.starts_with(toolStarted);
    return n;
  };

  auto resultFile = [](int c) { return "data/jg-" + std::to_string(c) + ".txt"; };
  auto seedFile = [](int c) { return "data/zz-" + std::to_string(c) + ".txt"; };
  std::map<int, std::pair<Text, Text>> left;  // category -> its files when it was left
  int current = 1;
  Text agreed = ReadBytes(resultFile(current));  // the last result list file and box both held
  auto noteAgreement = [&] {
    Text file = ReadBytes(resultFile(current));
    if (file == recording.ResultText()) agreed = std::move(file);
  };
  const auto deadline = Clock::now() + 120s;
  int switches = 0;
  auto nextSwitch = Clock::now() + 5ms;
  auto runWindowUntil = [&](const std::function<bool()>& done) {
    while (!done()) {
      window.ProcessCalls(2ms, noteAgreement);
      if (Clock::now() >= nextSwitch && Clock::now() < deadline) {
        const Text box = recording.ResultText();
        const Text file = ReadBytes(resultFile(current));
        if (file != box) {
          EXPECT_TRUE(file == agreed) << switches;
          EXPECT_GT(toolsStarted(), count("AppendStatus")) << switches << ": no tool run under way";
        }
        left[current] = {file, recording.SeedText()};
        EXPECT_TRUE(ReadBytes(seedFile(current)) == left[current].second) << switches;
        current = 1 + ++switches % 3;
        SelectCategory(app, current);
        agreed = ReadBytes(resultFile(current));
        nextSwitch = Clock::now() + 5ms;
      }
    }
  };

  StartDuplicateRemoval(app);
  StartSeedRefinement(app);
  runWindowUntil([&] { return toolsStarted() == 2 || Clock::now() > deadline; });
  recording.UserEditsSeed(seeds[0]);
  StartCrawl(app, buffers);
  const int seedReads = count("SeedText");
  runWindowUntil([&] { return count("SeedText") > seedReads || Clock::now() > deadline; });
  recording.UserEditsSeed(seeds[1]);
  StartCrawl(app, buffers);
  runWindowUntil([&] { return workers.running() == 0; });
  EXPECT_LT(Clock::now(), deadline) << "the runs did not end in time";
  workers.JoinAll();
  EXPECT_GT(switches, 2);

  // Both crawls and both tools ran to their end.
  EXPECT_EQ(recording.Messages().size(), 2u);
  EXPECT_EQ(count("AppendStatus"), 2);

  // The current category's files hold what the boxes hold, the others what they held when they
  // were left.
  EXPECT_TRUE(ReadBytes(resultFile(current)) == recording.ResultText()) << current;
  EXPECT_TRUE(ReadBytes(seedFile(current)) == recording.SeedText()) << current;
  for (const auto& [c, files] : left) {
    if (c == current) continue;
    EXPECT_TRUE(ReadBytes(resultFile(c)) == files.first) << c;
    EXPECT_TRUE(ReadBytes(seedFile(c)) == files.second) << c;
  }

  // Every file of every category is made of whole lines a run wrote.
  for (int c = 1; c <= 3; ++c) {
    const std::string file = resultFile(c);
    const Text text = ReadBytes(file);
    EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << file;
    for (const Text& line : SplitLines(text)) {
      EXPECT_TRUE(line.empty() || known.count(line)) << file << ": " << line;
    }
  }
}

}  // namespace
}  // namespace kw
