// The level-by-level crawl against a scripted engine, through the recording view: what is
// requested in which order, what the level buffers and the result box hold, every status text and
// message, and how depth and pause are read.
#include "crawl/crawl_chain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/categories.h"
#include "files/text_file.h"
#include "testing/file_modes.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "testing/test_engine.h"
#include "testing/text_support.h"
#include "testing/worker_tracker.h"
#include "text/gbk.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Text Progress(int level, int lines, int line) {
  return Gbk("  现在开始第 ") + std::to_string(level) + Gbk(" 层抓取工作，本层总行数 ") +
         std::to_string(lines) + Gbk(" 当前已经执行了 ") + std::to_string(line) + Gbk(" 行！");
}
Text EmptyLine(int level) {
  return Gbk("  在第 ") + std::to_string(level) + Gbk(" 层，发现了一个空格！");
}
Text NothingFor(const Text& keyword) {
  return Gbk("  关键词 ") + keyword + Gbk(" 没有提取到相关内容！");
}
Text NextLevel(int level) {
  return Gbk("  现在开始 进入 ") + std::to_string(level) + Gbk(" 层 抓取");
}
const Text kComplete = Gbk("  ================= 抓取 工作 完成 =====================");
const Text kStarted = Gbk("  当前状态： 括展关键词 获取完成！");
const Text kCompleteMessage = Gbk("哥：当前抓取工作已经完成了\r\n\r\n到云杉巷休息一下再工作吧！");
const Text kCompleteTitle = Gbk("当前抓取工作完成");

Text UnsavedNote(const char* file) {
  return Gbk(" 结果没有全部保存：写入 data\\") + file + Gbk(" 失败！");
}

std::string Target(const Text& keyword) {
  return "/web?query=" + keyword;
}

class CrawlChainTest : public ::testing::Test {
 protected:
  CrawlChainTest() {
    app.engineHost = engine.host();
    app.startWorker = workers.Starter();
    app.state.delayText.Set("0");
    app.state.depthText.Set("1");
  }

  // Clicks the start button with these seeds and waits until the chain has ended.
  void Crawl(const Text& seeds, const Text& depth) {
    view.UserEditsSeed(seeds);
    app.state.depthText.Set(depth);
    StartCrawl(app, buffers);
    workers.JoinAll();
  }

  // The statuses the levels set, after the start button's own, which comes first.
  std::vector<Text> LevelStatuses() const {
    std::vector<Text> statuses = view.Statuses();
    EXPECT_FALSE(statuses.empty());
    if (statuses.empty()) return statuses;
    EXPECT_EQ(statuses.front(), kStarted);
    statuses.erase(statuses.begin());
    return statuses;
  }

  std::vector<Text> Appended() const {
    std::vector<Text> appended;
    for (const auto& call : view.Calls()) {
      if (call.op == "AppendResultText") appended.push_back(call.text);
    }
    return appended;
  }

  TestEngine engine;
  RecordingView view;
  App app{view};
  LevelBuffers buffers;   // what the crawls' levels found
  WorkerTracker workers;  // last: joins the levels before anything they use goes
};

TEST_F(CrawlChainTest, DepthTwoCrawlsNewestBlockFirst) {
  engine.ServeKeyword("A", TestEngine::Related({"a1", "a2"}));
  engine.ServeKeyword("B", TestEngine::Related({"b1"}));
  engine.ServeKeyword("b1", TestEngine::Related({"y", "z"}));
  engine.ServeKeyword("a1", TestEngine::Related({"x"}));
  engine.ServeKeyword("a2", TestEngine::Page("<p>no related searches here</p>"));
  view.UserEditsResult("old results\r\n");

  Crawl("A\r\nB", "2");

  EXPECT_EQ(engine.Targets(), (std::vector<std::string>{Target("A"), Target("B"), Target("b1"),
                                                        Target("a1"), Target("a2")}));
  EXPECT_EQ(buffers.Copy(1), "b1\r\n\r\na1\r\na2\r\n\r\n");
  EXPECT_EQ(buffers.Copy(2), "x\r\n\r\ny\r\nz\r\n\r\n");
  EXPECT_EQ(view.ResultText(), "a1\r\na2\r\nb1\r\ny\r\nz\r\nx\r\n");
  EXPECT_EQ(Appended(), (std::vector<Text>{"a1\r\na2\r\n", "b1\r\n", "y\r\nz\r\n", "x\r\n"}));
  EXPECT_EQ(
      LevelStatuses(),
      (std::vector<Text>{Progress(1, 2, 1), Progress(1, 2, 2), NextLevel(2), Progress(2, 5, 1),
                         Progress(2, 5, 2), EmptyLine(2), Progress(2, 5, 3), Progress(2, 5, 4),
                         NothingFor("a2"), Progress(2, 5, 5), EmptyLine(2), kComplete}));
  const auto messages = view.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, kCompleteMessage);
  EXPECT_EQ(messages[0].title, kCompleteTitle);
  EXPECT_EQ(messages[0].buttons, Buttons::Ok);
  // The result box was emptied before the first block arrived.
  const auto calls = view.Calls();
  auto emptied = std::find_if(calls.begin(), calls.end(), [](const auto& c) {
    return c.op == "SetResultText" && c.text.empty();
  });
  auto firstAppend = std::find_if(calls.begin(), calls.end(),
                                  [](const auto& c) { return c.op == "AppendResultText"; });
  EXPECT_LT(emptied, firstAppend);
}

// What a crawl saves loads whole again: a page's keyword holding a 0x1A byte, which ends a file's
// text when it is read, is saved with '?' in its place. A crawl whose saves failed says so at its
// end, naming the file, in the completion status and message.
TEST_F(CrawlChainTest, ResultsReachTheFileWholeOrTheCompletionSaysSo) {
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  ScopedWorkingDir inDir(dir.path());
  app.state.seedPath = "data\\zz-5.txt";
  app.state.resultPath = "data\\jg-5.txt";
  BindBoxReactions(app, view);
  engine.ServeKeyword("A", TestEngine::Related({"a\x1A"
                                                "1",
                                                "a2"}));

  Crawl("A", "1");
  EXPECT_EQ(ReadTextFile("data\\jg-5.txt").text, "a?1\r\na2\r\n");
  EXPECT_EQ(view.Messages().back().text, kCompleteMessage);
  EXPECT_EQ(view.Status(), kComplete);

  SetMode((dir / "data/jg-5.txt"), 0444);
  Crawl("A", "1");
  const Text note = Gbk("结果没有全部保存：写入 data\\jg-5.txt 失败！");
  EXPECT_EQ(view.Messages().back().text, kCompleteMessage + "\r\n\r\n" + note);
  EXPECT_EQ(view.Status(), kComplete + " " + note);
  EXPECT_EQ(ReadBytes(dir / "data/jg-5.txt"), "a?1\r\na2\r\n");
}

// However a crawl ends (its completion, the depth beyond the last level, no worker for a level),
// its last status names the result file whose saves failed; with every save made it says nothing.
TEST_F(CrawlChainTest, EveryEndOfACrawlSaysWhetherItsResultsWereSaved) {
  struct End {
    const char* what;
    const char* depth;
    int workers;  // how many workers can be started (-1: any number)
    Text last;    // the last status before the note
  };
  const std::vector<End> ends = {
      {"completion", "1", -1, kComplete},
      {"the depth beyond level 15", "20", -1, NextLevel(16)},
      {"no worker for level 2", "2", 1, NextLevel(2)},
      {"no worker for level 1", "1", 0, kStarted},
      {"depth zero", "0", -1, kStarted},
  };
  engine.ServeOthers(TestEngine::Related({"x"}));
  for (const End& end : ends) {
    for (const bool readOnly : {false, true}) {
      SCOPED_TRACE(std::string(end.what) + (readOnly ? ", read-only" : ", writable"));
      TempDir dir;
      std::filesystem::create_directory(dir / "data");
      ScopedWorkingDir inDir(dir.path());
      WriteBytes(dir / "data/jg-4.txt", "old\r\n");
      if (readOnly) SetMode((dir / "data/jg-4.txt"), 0444);
      RecordingView view;
      App app(view);
      LevelBuffers buffers;
      WorkerTracker workers;
      app.engineHost = engine.host();
      app.startWorker = workers.Starter();
      app.state.delayText.Set("0");
      app.state.seedPath = "data\\zz-4.txt";
      app.state.resultPath = "data\\jg-4.txt";
      BindBoxReactions(app, view);
      if (end.workers >= 0) workers.RefuseAfter(end.workers);

      view.UserEditsSeed("A");
      app.state.depthText.Set(end.depth);
      StartCrawl(app, buffers);
      workers.JoinAll();

      // The start button's own status comes before or after the first level's, whichever thread
      // runs first: the line the crawl leaves is its last status set and what follows it.
      const bool levelsRan = end.last != kStarted;
      Text line;
      for (const auto& call : view.Calls()) {
        if (call.op == "SetStatus" && !(levelsRan && call.text == kStarted)) line = call.text;
        if (call.op == "AppendStatus") line += call.text;
      }
      EXPECT_EQ(GbkToUtf8(line),
                GbkToUtf8(end.last + (readOnly ? UnsavedNote("jg-4.txt") : Text())));
      EXPECT_EQ(ReadBytes(dir / "data/jg-4.txt"), readOnly ? "old\r\n" : view.ResultText());
    }
  }
}

// The crawl's results that failed to reach the read-only file are not lost when the user leaves the
// category and comes back: the box shows what the failed saves, still waiting to be tried again,
// will write, and once the file is writable again they reach it with the crawl's later results.
// The crawl's end then has nothing to report.
TEST_F(CrawlChainTest, AReloadKeepsTheResultsOfFailedSaves) {
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  ScopedWorkingDir inDir(dir.path());
  const std::string file = dir / "data/jg-1.txt";
  WriteBytes(file, "old\r\n");
  SetMode(file, 0444);
  BindBoxReactions(app, view);
  SelectCategory(app, 1);
  engine.ServeKeyword("A", TestEngine::Related({"a1"}));
  TestEngine::Reply slow = TestEngine::Related({"b1"});
  slow.interval = 500ms;  // time for the switches while B's page is on its way
  engine.ServeKeyword("B", slow);
  view.UserEditsSeed("A\r\nB");
  app.state.depthText.Set("1");

  StartCrawl(app, buffers);
  ASSERT_TRUE(view.WaitUntil(
      [](const RecordingView& v) {
        const std::vector<Text> statuses = v.Statuses();
        return std::find(statuses.begin(), statuses.end(), Progress(1, 2, 2)) != statuses.end();
      },
      10s));
  SelectCategory(app, 2);
  SelectCategory(app, 1);
  EXPECT_EQ(view.ResultText(), "a1\r\n");
  SetMode(file, 0644);
  ASSERT_TRUE(view.WaitForMessages(1, 10s));
  workers.JoinAll();

  EXPECT_EQ(engine.Requests().size(), 2u);
  EXPECT_EQ(view.ResultText(), "a1\r\nb1\r\n");
  EXPECT_EQ(ReadBytes(file), "a1\r\nb1\r\n");
  EXPECT_EQ(GbkToUtf8(view.Status()), GbkToUtf8(kComplete));
  EXPECT_EQ(view.Messages().back().text, kCompleteMessage);
}

TEST_F(CrawlChainTest, SecondCrawlReusesTheBuffersOfTheFirst) {
  engine.ServeKeyword("A", TestEngine::Related({"a1"}));
  engine.ServeKeyword("B", TestEngine::Related({"b1"}));
  engine.ServeOthers(TestEngine::Related({}));
  Crawl("A", "2");
  Crawl("B", "2");
  const auto targets = engine.Targets();
  EXPECT_EQ(std::vector<std::string>(targets.begin() + 2, targets.end()),
            (std::vector<std::string>{Target("B"), Target("b1"), Target("a1")}));
  EXPECT_EQ(buffers.Copy(1), "b1\r\n\r\na1\r\n\r\n");
  // An empty block is found all the same: one empty line in the buffer, nothing in the box.
  EXPECT_EQ(buffers.Copy(2), "\r\n\r\n\r\n");
  EXPECT_EQ(view.ResultText(), "b1\r\n");
}

TEST_F(CrawlChainTest, EmptyLinesCostNoRequestAndNoPause) {
  // A pause would take 30 s; the blank line (not empty) is requested as it stands.
  engine.ServeOthers(TestEngine::Page("nothing"));
  app.state.delayText.Set("30000");
  const auto start = Clock::now();
  Crawl("\r\n\r\n", "1");
  EXPECT_LT(Clock::now() - start, 30s);
  EXPECT_TRUE(engine.Requests().empty());
  EXPECT_EQ(LevelStatuses(), (std::vector<Text>{Progress(1, 2, 1), EmptyLine(1), Progress(1, 2, 2),
                                                EmptyLine(1), kComplete}));

  app.state.delayText.Set("0");
  Crawl("  ", "1");
  EXPECT_EQ(engine.Targets(), std::vector<std::string>{"/web?query=%20%20"});
  EXPECT_EQ(view.Statuses().back(), kComplete);
  EXPECT_EQ(view.Statuses()[view.Statuses().size() - 2], NothingFor("  "));
}

TEST_F(CrawlChainTest, DepthDecidesTheLevels) {
  // Every page links "k", so each level has one keyword to crawl.
  engine.ServeOthers(TestEngine::Related({"k"}));
  struct Case {
    Text depth;
    int levels;     // levels run
    bool complete;  // the completion message was shown
  };
  const std::vector<Case> cases = {
      {"0", 0, false}, {"", 0, false},   {"abc", 0, false},    {"-3", 0, false}, {"0.5", 1, true},
      {"1", 1, true},  {"2.9", 2, true}, {Gbk("２"), 2, true}, {"15", 15, true}, {"20", 15, false},
  };
  for (const Case& c : cases) {
    // A fresh process each time: the level buffers of one crawl would feed the next.
    RecordingView freshView;
    App fresh(freshView);
    LevelBuffers freshBuffers;
    WorkerTracker freshWorkers;
    fresh.engineHost = engine.host();
    fresh.startWorker = freshWorkers.Starter();
    const size_t requestsBefore = engine.Requests().size();
    freshView.UserEditsResult("old\r\n");
    freshView.UserEditsSeed("s");
    fresh.state.depthText.Set(c.depth);
    StartCrawl(fresh, freshBuffers);
    freshWorkers.JoinAll();

    const std::string what = "depth '" + GbkToUtf8(c.depth) + "'";
    EXPECT_EQ(freshWorkers.started(), c.levels) << what;
    EXPECT_EQ(engine.Requests().size() - requestsBefore, static_cast<size_t>(c.levels)) << what;
    EXPECT_EQ(freshView.Messages().size(), c.complete ? 1u : 0u) << what;
    // The start button's own status comes first, before the first level's.
    const std::vector<Text> statuses = freshView.Statuses();
    ASSERT_FALSE(statuses.empty()) << what;
    EXPECT_EQ(statuses.front(), kStarted) << what;
    const Text last = statuses.back();
    if (c.levels == 0) {
      EXPECT_EQ(freshView.ResultText(), "") << what;  // emptied all the same
      EXPECT_EQ(last, kStarted) << what;
    } else if (c.complete) {
      EXPECT_EQ(last, kComplete) << what;
    } else {
      EXPECT_EQ(last, NextLevel(16)) << what;  // after level 15 the chain just ends
    }
  }
}

TEST_F(CrawlChainTest, EmptySeedBoxShowsAMessageAndStartsNothing) {
  view.UserEditsResult("kept\r\n");
  Crawl("", "3");
  EXPECT_EQ(workers.started(), 0);
  EXPECT_EQ(view.ResultText(), "kept\r\n");
  const auto messages = view.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, Gbk("关键词不能小于 1 ！"));
  EXPECT_EQ(messages[0].title, Gbk("关键词长度不对"));
  EXPECT_EQ(messages[0].buttons, Buttons::Ok);
  EXPECT_EQ(view.Statuses(), std::vector<Text>{kStarted});
}

// A request that fails is told with its cause and counted; what arrived before the failure is
// still used; a page without a block names a status code other than 200. The count belongs to the
// chain: it is told at its completion, in the status and in the message.
TEST_F(CrawlChainTest, FailedRequestsAreToldAndCountedPerChain) {
  TestEngine gone;
  const Text goneHost = gone.host();
  gone.Stop();
  app.engineHost = goneHost;
  Crawl(Gbk("手机") + "\r\nb", "1");
  EXPECT_EQ(
      LevelStatuses(),
      (std::vector<Text>{Progress(1, 2, 1), Gbk("  关键词 手机 请求失败：无法连接 ") + goneHost,
                         Progress(1, 2, 2), Gbk("  关键词 b 请求失败：无法连接 ") + goneHost,
                         kComplete + Gbk(" 其中 2 个关键词请求失败")}));
  ASSERT_EQ(view.Messages().size(), 1u);
  EXPECT_EQ(view.Messages()[0].text, kCompleteMessage + Gbk("\r\n\r\n其中 2 个关键词请求失败"));

  // Over two levels of one chain: a 403 without a block, a page cut off after its block (its
  // keyword is kept and its request counted), a 404 with a block (found, nothing told).
  app.engineHost = engine.host();
  const size_t before = view.Statuses().size();
  engine.ServeKeyword("A", TestEngine::Page("<p>blocked</p>", 403));
  engine.ServeKeyword(
      "B",
      TestEngine::Raw("HTTP/1.0 200 OK\r\nContent-Length: 99999\r\n\r\n<html>" + Gbk("相关搜索") +
                      "</caption><tr><td><a href=\"x\">b1</a></td></tr></table>..."));
  engine.ServeKeyword(
      "b1", TestEngine::Page(Gbk("相关搜索") + "</caption><a href=\"x\">c</a></tr></table>", 404));
  Crawl("A\r\nB", "2");
  EXPECT_EQ(view.ResultText(), "b1\r\nc\r\n");
  const std::vector<Text> statuses = view.Statuses();
  EXPECT_EQ(std::vector<Text>(statuses.begin() + static_cast<long>(before), statuses.end()),
            (std::vector<Text>{kStarted, Progress(1, 2, 1),
                               NothingFor("A") + Gbk("（服务器返回 403）"), Progress(1, 2, 2),
                               Gbk("  关键词 B 请求失败：页面没有传完连接就断了 ") + engine.host(),
                               NextLevel(2), Progress(2, 2, 1), Progress(2, 2, 2), EmptyLine(2),
                               kComplete + Gbk(" 其中 1 个关键词请求失败")}));
}

// The engine is read from the engine file at every start: a change applies to the next crawl; a
// missing file or an empty first line means the build's engine; a line that names none stops the
// crawl before anything changes, and the status says why.
TEST_F(CrawlChainTest, EngineFileChoosesTheEngineAtEveryStart) {
  TempDir dir;
  TestEngine other;
  other.ServeKeyword("A", TestEngine::Related({"from-other"}));
  engine.ServeKeyword("A", TestEngine::Related({"from-default"}));
  app.engineFile = dir / "engine.txt";

  Crawl("A", "1");  // no file
  EXPECT_EQ(view.ResultText(), "from-default\r\n");
  WriteBytes(dir / "engine.txt", "\xEF\xBB\xBF  http://" + other.host() + " \r\nignored\r\n");
  Crawl("A", "1");
  EXPECT_EQ(view.ResultText(), "from-other\r\n");
  WriteBytes(dir / "engine.txt", "\r\n" + other.host());  // an empty first line
  Crawl("A", "1");
  EXPECT_EQ(view.ResultText(), "from-default\r\n");

  WriteBytes(dir / "engine.txt", "ftp://" + other.host());
  const size_t before = view.Statuses().size();
  Crawl("A", "1");
  EXPECT_EQ(view.ResultText(), "from-default\r\n");
  EXPECT_EQ(workers.started(), 3);
  EXPECT_EQ(view.Statuses().size(), before + 1);
  EXPECT_EQ(view.Status(), Gbk("  当前状态： 抓取没有开始：") + app.engineFile +
                               Gbk(" 第一行的协议不是 http:// 或 https://！"));
  EXPECT_EQ(view.Messages().size(), 3u);  // the three completions
  EXPECT_EQ(engine.Requests().size() + other.Requests().size(), 3u);
}

TEST_F(CrawlChainTest, PauseFollowsEveryRequest) {
  engine.ServeOthers(TestEngine::Page("none"));
  app.state.delayText.Set("150");
  Crawl("A\r\nB\r\nC", "2");  // nothing found: level 2 has no lines
  const auto requests = engine.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_GE(requests[i].received - requests[i - 1].received, 150ms);
  }

  // A delay that is no positive number means no pause at all.
  for (const char* delay : {"abc", "0", "-5"}) {
    app.state.delayText.Set(delay);
    const auto start = Clock::now();
    Crawl("A\r\nB\r\nC", "2");
    EXPECT_LT(Clock::now() - start, 1000ms) << delay;
  }
}

TEST_F(CrawlChainTest, DelayAndDepthAreReadAfreshAtEachUse) {
  // A's page takes a moment; meanwhile the user shortens the pause and deepens the crawl.
  TestEngine::Reply slow = TestEngine::Related({"a1"});
  slow.interval = 300ms;
  engine.ServeKeyword("A", slow);
  engine.ServeOthers(TestEngine::Related({}));
  app.state.delayText.Set("60000");
  view.UserEditsSeed("A");
  app.state.depthText.Set("1");
  StartCrawl(app, buffers);
  ASSERT_TRUE(engine.WaitForRequests(1, 10s));
  app.state.delayText.Set("0");
  app.state.depthText.Set("2");
  EXPECT_TRUE(view.WaitForMessages(1, 10s));
  workers.JoinAll();
  EXPECT_EQ(engine.Targets(), (std::vector<std::string>{Target("A"), Target("a1")}));
}

TEST_F(CrawlChainTest, NoWorkerForTheNextLevelEndsTheChainSilently) {
  TestEngine::Reply slow = TestEngine::Related({"a1"});
  slow.interval = 200ms;
  engine.ServeKeyword("A", slow);
  view.UserEditsSeed("A");
  app.state.depthText.Set("2");
  StartCrawl(app, buffers);
  ASSERT_TRUE(engine.WaitForRequests(1, 10s));
  workers.Refuse();
  workers.JoinAll();
  EXPECT_EQ(engine.Requests().size(), 1u);
  EXPECT_EQ(view.Statuses().back(), NextLevel(2));
  EXPECT_TRUE(view.Messages().empty());
}

}  // namespace
}  // namespace kw
