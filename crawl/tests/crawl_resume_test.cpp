// An interrupted crawl goes on where it stopped. The data folder is copied after every change the
// tool makes to a file (each write, flush, rename, truncation and removal): between two such
// changes the disk holds what it held after the first, so each copy is what a kill at any moment
// up to the next change leaves behind, be it during a request, in a pause, at the change of
// level or in the middle of a block's save. A new tool is started on each copy, and its crawl,
// continued or started afresh, must leave the result file byte for byte as an uninterrupted
// crawl does.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/categories.h"
#include "core/crawl_record.h"
#include "crawl/crawl_chain.h"
#include "files/text_file.h"
#include "testing/recording_file_layer.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "testing/test_engine.h"
#include "testing/text_support.h"
#include "testing/worker_tracker.h"
#include "text/gbk.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;  // file name -> bytes

// The data folder's files, temporary files of whole writes left out (a later start ignores them).
Folder CopyOf(const std::string& data) {
  Folder folder;
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name[0] != '.') folder[name] = ReadBytes(entry.path().string());
  }
  return folder;
}

void Restore(const Folder& folder, const std::string& data) {
  for (const auto& [name, bytes] : folder) WriteBytes(data + "/" + name, bytes);
}

// Copies the data folder after every change a call makes to a file.
class KillPoints : public RecordingFileLayer {
 public:
  explicit KillPoints(std::string data) : data_(std::move(data)) {}
  ssize_t Write(int fd, const void* d, size_t n) override {
    const ssize_t r = RecordingFileLayer::Write(fd, d, n);
    Take();
    return r;
  }
  int Truncate(int fd, off_t size) override {
    const int r = RecordingFileLayer::Truncate(fd, size);
    Take();
    return r;
  }
  int Sync(int fd) override {
    const int r = RecordingFileLayer::Sync(fd);
    Take();
    return r;
  }
  int Rename(const char* from, const char* to) override {
    const int r = RecordingFileLayer::Rename(from, to);
    Take();
    return r;
  }
  int Unlink(const char* path) override {
    const int r = RecordingFileLayer::Unlink(path);
    Take();
    return r;
  }
  std::vector<Folder> Points() const {
    std::lock_guard lock(mutex_);
    return points_;
  }

 private:
  void Take() {
    std::lock_guard lock(mutex_);
    points_.push_back(CopyOf(data_));
  }
  const std::string data_;
  mutable std::mutex mutex_;
  std::vector<Folder> points_;
};

const Text kSeedFile = "zz-1.txt";
const Text kResultFile = "jg-1.txt";
const Text kRecordFile = "jg-1.crawl";

// The level the folder's record was written for; 0 without one.
int LevelOf(const Folder& folder) {
  auto record = folder.find(kRecordFile);
  return record == folder.end() ? 0 : ParseRecord(record->second).header.level;
}

// One start of the tool on a data folder: category 1 loaded, a crawl started with the start
// button, run to its end.
struct Outcome {
  Text offer;                    // the status line after the load
  bool recordAfterLoad = false;  // the record was still there once the load had checked it
  Folder end;                    // the data folder at the end
  Text result;                   // the result file at the end
  size_t requests;               // requests the run made
  std::vector<Folder> points;    // the folder after each change, when asked for
};

class CrawlResumeTest : public ::testing::TestWithParam<bool> {
 protected:
  CrawlResumeTest() {
    engine.ServeKeyword(Gbk("种子"), TestEngine::Related({Gbk("甲"), Gbk("乙")}));
    engine.ServeKeyword("B", TestEngine::Related({"b1"}));
    engine.ServeKeyword(Gbk("甲"), TestEngine::Related({"x", "y"}));
    engine.ServeKeyword(Gbk("乙"), TestEngine::Page("<p>none</p>"));
    engine.ServeKeyword("b1", TestEngine::Related({"z"}));
    engine.ServeKeyword("x", TestEngine::Related({"x1", "x2", "x3"}));
    engine.ServeKeyword("z", TestEngine::Related({"z1"}));
    for (int k = 1; k <= 16; ++k) {
      engine.ServeKeyword("k" + std::to_string(k),
                          TestEngine::Related({"k" + std::to_string(k + 1)}));
    }
  }
  bool SaverThread() const { return GetParam(); }

  // Starts the tool on folder (seeds given when the folder has none), clicks the start button
  // and waits for the end; with `points`, every change to a file is copied.
  Outcome Start(const Folder& folder, const Text& depth, bool points = false) {
    TempDir dir;
    const std::string data = dir / "data";
    fs::create_directory(data);
    Restore(folder, data);
    ScopedWorkingDir inDir(dir.path());
    KillPoints layer(data);
    std::optional<UseFileLayer> use;
    if (points) use.emplace(layer);
    Outcome run;
    {
      RecordingView view;
      App app(view);
      LevelBuffers buffers;
      WorkerTracker workers;
      app.engineHost = engine.host();
      app.startWorker = workers.Starter();
      app.state.delayText.Set("0");
      app.state.depthText.Set(depth);
      if (SaverThread()) app.saver.StartThread();
      BindBoxReactions(app, view);
      SelectCategory(app, 1);
      app.saver.Wait();
      run.offer = view.Status();
      run.recordAfterLoad = fs::exists(data + "/" + kRecordFile);
      const size_t before = engine.Requests().size();
      StartCrawl(app, buffers);
      workers.JoinAll();
      app.saver.Wait();
      run.requests = engine.Requests().size() - before;
    }
    CloseKeptFiles();
    use.reset();
    run.end = CopyOf(data);
    run.result = run.end.count(kResultFile) ? run.end[kResultFile] : "";
    run.points = layer.Points();
    return run;
  }

  TestEngine engine;
};

// Every moment of a crawl at which it can be killed, in a crawl of three levels and in one that
// runs through level 15: continued from there, it ends as the uninterrupted crawl did, and once
// the crawl has found something the status line offers to go on.
TEST_P(CrawlResumeTest, AKillAtAnyMomentIsContinuedToTheSameResult) {
  struct Crawl {
    const char* what;
    Text seeds;
    Text depth;
    int from;  // the first level whose every moment is tried; of the levels before, some
  };
  const std::vector<Crawl> crawls = {
      {"three levels with empty lines and keywords without a block",
       Gbk("种子") + "\r\n\r\nB\r\nnothing here", "3", 1},
      {"through level 15 and its end", "k1", "20", 14},
  };
  for (const Crawl& crawl : crawls) {
    SCOPED_TRACE(crawl.what);
    const Folder seeds = {{kSeedFile, crawl.seeds}, {kResultFile, "old results\r\n"}};
    const Outcome whole = Start(seeds, crawl.depth, true);
    ASSERT_FALSE(whole.result.empty());
    EXPECT_EQ(whole.end.count(kRecordFile), 0u) << "the record goes at the chain's end";
    int offered = 0;
    for (size_t p = 0; p < whole.points.size(); ++p) {
      SCOPED_TRACE("killed after change " + std::to_string(p + 1));
      const Folder& killed = whole.points[p];
      if (p % 5 != 0 && LevelOf(killed) < crawl.from) continue;
      const Outcome again = Start(killed, crawl.depth);
      EXPECT_EQ(again.result, whole.result);
      EXPECT_EQ(again.end.count(kRecordFile), 0u);
      const bool found = killed.count(kResultFile) && !killed.at(kResultFile).empty() &&
                         killed.at(kResultFile) != "old results\r\n";
      if (found && killed.count(kRecordFile)) {
        // Whatever the kill left beside a result holding the crawl's blocks is continued: nothing
        // found is asked for again, so the run asks less than the whole crawl did.
        EXPECT_NE(again.offer.find(Gbk("  上次的抓取停在第 ")), Text::npos);
        EXPECT_LT(again.requests, whole.requests);
        ++offered;
      }
    }
    EXPECT_GT(offered, 5);
  }
}

// Interrupted several times, at moments spread over the crawl, each time continued.
TEST_P(CrawlResumeTest, SeveralInterruptionsEndAsOne) {
  const Folder seeds = {{kSeedFile, Gbk("种子") + "\r\nB"}};
  const Outcome whole = Start(seeds, "3", true);
  for (size_t first = 5; first < whole.points.size(); first += 9) {
    SCOPED_TRACE("first kill after change " + std::to_string(first + 1));
    const Outcome second = Start(whole.points[first], "3", true);
    ASSERT_FALSE(second.points.empty());
    const Folder& killed = second.points[second.points.size() / 2];
    const Outcome third = Start(killed, "3");
    EXPECT_EQ(third.result, whole.result);
  }
}

bool Offered(const Text& status) {
  return status.find(Gbk("上次的抓取停在")) != Text::npos;
}

// What an interrupted crawl leaves, changed in the ways that make a crawl start afresh: nothing is
// offered, the start button empties the result box and crawls the seed box from level 1, and a
// record that is not one is removed as the category opens.
TEST_P(CrawlResumeTest, ChangedFilesOrADamagedRecordStartAfresh) {
  const Text seeds = Gbk("种子") + "\r\nB";
  const Outcome whole = Start({{kSeedFile, seeds}}, "3", true);
  // A kill in level 2, after a block was saved, which is offered for continuing as it stands.
  Folder killed;
  for (const Folder& point : whole.points) {
    if (LevelOf(point) == 2 && !point.at(kResultFile).empty()) killed = point;
  }
  ASSERT_FALSE(killed.empty());
  const Outcome continued = Start(killed, "3");
  ASSERT_TRUE(Offered(continued.offer)) << continued.offer;
  EXPECT_EQ(continued.result, whole.result);

  struct Change {
    const char* what;
    std::function<void(Folder&)> change;
    bool removedAtLoad;  // the record is not one of this category's crawls
  };
  const std::vector<Change> changes = {
      {"a byte of the record's header changed", [](Folder& f) { f[kRecordFile][20] ^= 1; }, true},
      {"the record cut inside its header", [](Folder& f) { f[kRecordFile].resize(40); }, true},
      {"not a record at all", [](Folder& f) { f[kRecordFile] = "hello\r\n"; }, true},
      {"the record of another category",
       [](Folder& f) {
         const ParsedRecord parsed = ParseRecord(f[kRecordFile]);
         RecordHeader header = parsed.header;
         header.resultFile = "data\\jg-2.txt";
         f[kRecordFile] = RecordHeaderBytes(header);
       },
       true},
      {"a seed added", [](Folder& f) { f[kSeedFile] += "\r\nk1"; }, false},
      {"a line end added to the seeds", [](Folder& f) { f[kSeedFile] += "\r\n"; }, false},
      {"a line added to the result box", [](Folder& f) { f[kResultFile] += "mine\r\n"; }, false},
      {"a line taken out of the result box",
       [](Folder& f) { f[kResultFile].erase(0, f[kResultFile].find('\n') + 1); }, false},
      {"the result box emptied", [](Folder& f) { f[kResultFile].clear(); }, false},
      {"the result file removed", [](Folder& f) { f.erase(kResultFile); }, false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    Folder changed = killed;
    c.change(changed);
    Folder fresh = changed;
    fresh.erase(kRecordFile);
    fresh.erase(kResultFile);
    const Outcome afresh = Start(fresh, "3");
    const Outcome again = Start(changed, "3");
    EXPECT_FALSE(Offered(again.offer)) << again.offer;
    EXPECT_EQ(again.recordAfterLoad, !c.removedAtLoad);
    EXPECT_EQ(again.result, afresh.result);
    EXPECT_EQ(again.requests, afresh.requests);
    EXPECT_EQ(again.end.count(kRecordFile), 0u);
  }
}

// A crawl whose category is switched while it runs, or beside which a second chain is started,
// keeps no record from then on: a kill leaves nothing to continue.
TEST_P(CrawlResumeTest, ACategorySwitchOrASecondChainEndsTheRecord) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "a second chain" : "a category switch");
    TempDir dir;
    const std::string data = dir / "data";
    fs::create_directory(data);
    WriteBytes(data + "/zz-1.txt", "k1");
    WriteBytes(data + "/zz-2.txt", "B");
    ScopedWorkingDir inDir(dir.path());
    RecordingView view;
    App app(view);
    LevelBuffers buffers;
    WorkerTracker workers;
    app.engineHost = engine.host();
    app.startWorker = workers.Starter();
    app.state.delayText.Set("200");
    app.state.depthText.Set("15");
    if (SaverThread()) app.saver.StartThread();
    BindBoxReactions(app, view);
    SelectCategory(app, 1);
    const size_t before = engine.Requests().size();
    StartCrawl(app, buffers);
    ASSERT_TRUE(engine.WaitForRequests(before + 3, std::chrono::seconds(10)));
    app.saver.Wait();
    EXPECT_TRUE(fs::exists(data + "/jg-1.crawl"));
    // The switch or the click comes while the level sleeps in its pause, after the view has taken
    // its last call: as on the window's thread, no change reaction of the level runs meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    (void)view.Status();
    if (second) {
      StartCrawl(app, buffers);
    } else {
      SelectCategory(app, 2);
    }
    app.saver.Wait();
    EXPECT_FALSE(fs::exists(data + "/jg-1.crawl"));
    ASSERT_TRUE(engine.WaitForRequests(engine.Requests().size() + 3, std::chrono::seconds(10)));
    app.saver.Wait();
    EXPECT_EQ(CopyOf(data).count("jg-1.crawl") + CopyOf(data).count("jg-2.crawl"), 0u);
    app.state.depthText.Set("0");  // the running levels end at their level's end
    workers.JoinAll();
    SelectCategory(app, 1);
    app.saver.Wait();
    EXPECT_FALSE(Offered(view.Status()));
    CloseKeptFiles();
  }
}

INSTANTIATE_TEST_SUITE_P(SaverThread, CrawlResumeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnItsThread" : "Inline"; });

}  // namespace
}  // namespace kw
