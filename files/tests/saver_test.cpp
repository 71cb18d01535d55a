// The saver on its own thread: saves that wait together cost one write of the latest bytes, a
// category left keeps its own bytes, an append falls back to a whole write when the file changed
// behind the tool's back, and a failure is reported with the content it failed for.
#include "files/saver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/box_model.h"
#include "files/file_layer.h"
#include "files/file_system.h"
#include "testing/file_modes.h"
#include "testing/gate.h"
#include "testing/recording_file_layer.h"
#include "testing/saver_hold.h"
#include "testing/temp_dir.h"

namespace kw {
namespace {

class SaverTest : public ::testing::Test {
 protected:
  SaverTest() : use_(layer_) { EXPECT_TRUE(saver_.StartThread()); }
  // A test that stopped while the saver was held lets it go, so that the saver can stop.
  ~SaverTest() override { hold_.reset(); }

  std::string Path(const std::string& name) const { return dir_ / name; }

  // Holds the saver's thread until Release: everything asked for meanwhile waits together.
  void Block() { hold_.emplace(saver_); }
  void Release() {
    hold_->Release();
    hold_.reset();
  }

  // A report that keeps what it is told.
  Saver::Report Keep() {
    return [this](const Saver::Outcome& outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(outcome);
    };
  }
  std::vector<Saver::Outcome> Outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  void ClearOutcomes() {
    std::lock_guard lock(mutex_);
    outcomes_.clear();
  }

  TempDir dir_;
  RecordingFileLayer layer_;
  UseFileLayer use_;
  std::optional<SaverHold> hold_;
  std::mutex mutex_;
  std::vector<Saver::Outcome> outcomes_;
  Saver saver_;  // last: stops its thread before anything it uses goes
};

// While the saver is busy, a burst of changes of one box costs one write of the final bytes; the
// bytes the file will hold are known meanwhile, and no longer once the saves are made.
TEST_F(SaverTest, ChangesThatWaitTogetherCostOneWrite) {
  struct Case {
    const char* what;
    bool appends;           // else user's edits, each saved whole
    std::string lastWrite;  // what the one write of the burst wrote: "TMP" or the file
  };
  const std::vector<Case> cases = {
      {"100 edits", false, "TMP"},
      {"50 appends", true, "jg-1.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("jg-1.txt");
    BoxModel box;
    box.Set("start\r\n");
    saver_.SaveWhole(path, box.content(), {});
    saver_.Wait();
    ASSERT_EQ(ReadBytes(path), "start\r\n");
    layer_.Clear();
    ClearOutcomes();

    Block();
    for (int i = 0; i < (c.appends ? 50 : 100); ++i) {
      const std::string line = "line " + std::to_string(i) + "\r\n";
      if (c.appends) {
        box.Append(line);
        saver_.SaveAppend(path, line, box.Bytes().size(), box.content(), box.content()->version(),
                          Keep());
      } else {
        box.Edit(i % 3 == 0 ? 0 : box.Bytes().size(), i % 5 == 0 ? 2 : 0, line);
        saver_.SaveWhole(path, box.content(), Keep());
      }
      const std::shared_ptr<const Text> pending = saver_.Pending(path);
      ASSERT_TRUE(pending);
      EXPECT_EQ(*pending, box.Bytes());
    }
    EXPECT_EQ(ReadBytes(path), "start\r\n");  // nothing written yet
    Release();

    EXPECT_EQ(ReadBytes(path), box.Bytes());
    EXPECT_EQ(saver_.Pending(path), nullptr);
    const std::vector<RecordingFileLayer::Step> steps = layer_.Steps();
    std::vector<RecordingFileLayer::Step> writes;
    for (const auto& step : steps)
      if (step.op == "write") writes.push_back(step);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].name, c.lastWrite);
    EXPECT_EQ(layer_.Count("rename TMP jg-1.txt"), c.appends ? 0 : 1);
    if (c.appends) {
      EXPECT_EQ(writes[0].bytes, box.Bytes().substr(7));
    }
    const std::vector<Saver::Outcome> outcomes = Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].ok);
    EXPECT_EQ(outcomes[0].whole, !c.appends);
    EXPECT_EQ(outcomes[0].contentId, box.content()->id());
  }
}

// A box set to a new text (the category was left) leaves the waiting save of the old file with
// the old content's final bytes; the new text goes to the new file only.
TEST_F(SaverTest, ACategoryLeftKeepsItsOwnBytes) {
  BoxModel box;
  box.Set("one\r\n");
  Block();
  saver_.SaveWhole(Path("jg-1.txt"), box.content(), Keep());
  box.Append("two\r\n");
  saver_.SaveAppend(Path("jg-1.txt"), "two\r\n", 10, box.content(), box.content()->version(),
                    Keep());
  box.Edit(0, 0, "zero\r\n");
  saver_.SaveWhole(Path("jg-1.txt"), box.content(), Keep());
  const Text left = box.Bytes();

  box.Set("other category\r\n");
  saver_.SaveWhole(Path("jg-2.txt"), box.content(), Keep());
  box.Append("more\r\n");
  saver_.SaveAppend(Path("jg-2.txt"), "more\r\n", box.Bytes().size(), box.content(),
                    box.content()->version(), Keep());
  EXPECT_EQ(*saver_.Pending(Path("jg-1.txt")), left);
  Release();

  EXPECT_EQ(left, "zero\r\none\r\ntwo\r\n");
  EXPECT_EQ(ReadBytes(Path("jg-1.txt")), left);
  EXPECT_EQ(ReadBytes(Path("jg-2.txt")), "other category\r\nmore\r\n");
  EXPECT_EQ(layer_.Count("rename TMP jg-1.txt"), 1);
  EXPECT_EQ(layer_.Count("rename TMP jg-2.txt"), 1);
}

// An append to a file that was replaced behind the tool's back rewrites the file whole with the
// box; a save that can't be made says so with the content it was for. Either way the next saves
// go on.
TEST_F(SaverTest, AppendsFallBackToAWholeWriteAndFailuresNameTheirContent) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
    bool ok;
  };
  const std::vector<Case> cases = {
      {"replaced",
       [](const std::string& path) {
         WriteBytes(path + ".new", "someone else's\r\n");
         std::filesystem::rename(path + ".new", path);
       },
       true},
      {"read-only", [](const std::string& path) { SetMode(path, 0444); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("jg-5.txt");
    SetMode(path, 0644);
    BoxModel box;
    box.Set("a\r\n");
    saver_.SaveWhole(path, box.content(), {});
    saver_.Wait();
    c.change(path);
    const std::string changed = ReadBytes(path);
    ClearOutcomes();

    Block();
    for (const char* line : {"b\r\n", "c\r\n"}) {
      box.Append(line);
      saver_.SaveAppend(path, line, box.Bytes().size(), box.content(), box.content()->version(),
                        Keep());
    }
    Release();

    EXPECT_EQ(ReadBytes(path), c.ok ? box.Bytes() : changed);
    const std::vector<Saver::Outcome> outcomes = Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].ok, c.ok);
    EXPECT_TRUE(outcomes[0].whole);
    EXPECT_EQ(outcomes[0].contentId, box.content()->id());

    // A whole write of another content fails or succeeds alike, and is reported for that content.
    BoxModel other;
    other.Set("x\r\n");
    saver_.SaveWhole(path, other.content(), Keep());
    saver_.Wait();
    ASSERT_EQ(Outcomes().size(), 2u);
    EXPECT_EQ(Outcomes()[1].ok, c.ok);
    EXPECT_EQ(Outcomes()[1].contentId, other.content()->id());
    EXPECT_NE(other.content()->id(), box.content()->id());
  }
}

// A whole write under way gives way to a newer whole write of the same file, while its bytes go
// out and while they are flushed (beside the saver's thread for a long file): it stops before its
// temporary file replaces the file, takes that file away and reports nothing, and the newer write
// alone puts the latest bytes in the file. It goes on to its end when something waits for it to be
// made, when the newer save only appends, and once its oldest change has waited out the saver's
// patience.
TEST_F(SaverTest, AWholeWriteUnderWayGivesWayToANewerOne) {
  Saver impatient(std::chrono::milliseconds(0));
  ASSERT_TRUE(impatient.StartThread());
  constexpr size_t kMb = size_t{1} << 20;
  struct Case {
    const char* what;
    Saver* saver;
    const char* during;  // the file call during which the newer save is asked for
    size_t size;         // of the older write: several blocks of bytes, or a long file's flush
    bool waitedFor;      // something asked to run after the older write, before the newer save
    bool appends;        // the newer save appends, else a user's edit saved whole
    bool abandoned;
  };
  const std::vector<Case> cases = {
      {"while the bytes go out", &saver_, "write", 3 * kMb, false, false, true},
      {"while the bytes are flushed", &saver_, "sync", 3 * kMb, false, false, true},
      {"while a long file is flushed", &saver_, "sync", 5 * kMb, false, false, true},
      {"something waits for the older write", &saver_, "write", 3 * kMb, true, false, false},
      {"newer save appends", &saver_, "write", 3 * kMb, false, true, false},
      {"patience worn out", &impatient, "write", 3 * kMb, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Saver& saver = *c.saver;
    const std::string path = Path("jg-1.txt");
    BoxModel box;
    box.Set("start\r\n");
    saver.SaveWhole(path, box.content(), {});
    saver.Wait();
    layer_.Clear();
    ClearOutcomes();

    std::string big;
    while (big.size() < c.size) big += "keyword " + std::to_string(big.size()) + "\r\n";
    box.Set(big);
    bool ranAfter = false;
    Gate asked;  // the test waits only once the newer save is asked for
    layer_.DuringNext(c.during, [&] {
      if (c.waitedFor) saver.After([&ranAfter] { ranAfter = true; });
      if (c.appends) {
        box.Append("new\r\n");
        saver.SaveAppend(path, "new\r\n", box.Bytes().size(), box.content(),
                         box.content()->version(), Keep());
      } else {
        box.Edit(0, 0, "new\r\n");
        saver.SaveWhole(path, box.content(), Keep());
      }
      asked.Open();
    });
    saver.SaveWhole(path, box.content(), Keep());
    asked.Wait();
    saver.Wait();

    EXPECT_TRUE(ReadBytes(path) == box.Bytes());
    EXPECT_EQ(ranAfter, c.waitedFor);
    const int renames = layer_.Count("rename TMP jg-1.txt");
    EXPECT_EQ(layer_.Count("unlink TMP"), c.abandoned ? 1 : 0);
    EXPECT_EQ(renames, c.abandoned || c.appends ? 1 : 2);
    // An older write abandoned while its bytes went out was never flushed.
    const bool flushedOlder = !c.abandoned || std::string(c.during) == "sync";
    EXPECT_EQ(layer_.Count("sync TMP"), renames + (c.abandoned && flushedOlder ? 1 : 0));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1)
        << "a temporary file was left behind";
    const std::vector<Saver::Outcome> outcomes = Outcomes();
    ASSERT_EQ(outcomes.size(), c.abandoned ? 1u : 2u);
    for (const Saver::Outcome& outcome : outcomes) EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcomes.back().whole, !c.appends);
  }
}

// How many of this process's descriptors refer to a replaced (deleted) file at that path.
int HeldReplaced(const std::string& path) {
  int held = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target == path + " (deleted)") ++held;
  }
  return held;
}

// The file a whole write replaced is let go once the saver has nothing left to do, not during the
// write; a second write lets the first one's go, so that a burst never holds more than one old
// file's room on the disk.
TEST_F(SaverTest, AReplacedFileIsLetGoOnceTheSaverIsIdle) {
  const int probe = sys::HoldFile(".");
  if (probe < 0) GTEST_SKIP() << "the system keeps no replaced file open here";
  sys::ReleaseHeld(probe);
  const std::string path = Path("jg-1.txt");
  BoxModel box;
  box.Set("one\r\n");
  saver_.SaveWhole(path, box.content(), {});
  saver_.Wait();
  std::vector<int> held;
  Block();
  for (const char* text : {"two\r\n", "three\r\n"}) {
    box.Set(text);
    saver_.SaveWhole(path, box.content(), {});
    saver_.After([&held, &path] { held.push_back(HeldReplaced(path)); });
  }
  Release();
  EXPECT_EQ(held, (std::vector<int>{1, 1}));
  EXPECT_EQ(ReadBytes(path), "three\r\n");
  // Once idle, within a bound.
  for (int i = 0; i < 500 && HeldReplaced(path) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(HeldReplaced(path), 0);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// A file kept ahead of the others (a crawl's record, which says what the result file holds) is
// written before every save asked after it: an append of another file that waited before it takes
// no later bytes, while the waiting appends of each file still go out together. A removal comes
// after what was asked before it and before what is asked after it.
TEST_F(SaverTest, AFileKeptAheadIsWrittenBeforeLaterSavesOfOtherFiles) {
  const std::string result = Path("jg-1.txt"), record = Path("jg-1.crawl");
  BoxModel box;
  box.Set("");
  saver_.SaveWhole(result, box.content(), {});
  auto entries = std::make_shared<BoxContent>("head\n");
  saver_.SaveWhole(record, entries, {});
  saver_.Wait();
  layer_.Clear();
  auto appendResult = [&](const std::string& line) {
    box.Append(line);
    saver_.SaveAppend(result, line, box.Bytes().size(), box.content(), box.content()->version(),
                      {});
  };
  auto appendRecord = [&](const std::string& entry) {
    entries->Append(entry);
    saver_.SaveAppend(record, entry, entries->Size(), entries, entries->version(), {});
    saver_.KeepAhead(record);
  };

  Block();
  appendResult("b0\r\n");
  for (int i = 1; i <= 3; ++i) {
    appendRecord("e" + std::to_string(i) + "\n");
    appendResult("b" + std::to_string(i) + "\r\n");
  }
  saver_.Remove(record);
  auto next = std::make_shared<BoxContent>("next\n");
  saver_.SaveWhole(record, next, {});
  Release();

  std::vector<std::string> writes;
  for (const auto& step : layer_.Steps()) {
    if (step.op == "write" || step.op == "unlink") writes.push_back(step.name + ":" + step.bytes);
  }
  EXPECT_EQ(writes,
            (std::vector<std::string>{"jg-1.txt:b0\r\n", "jg-1.crawl:e1\ne2\ne3\n",
                                      "jg-1.txt:b1\r\nb2\r\nb3\r\n", "jg-1.crawl:", "TMP:next\n"}));
  EXPECT_EQ(ReadBytes(record), "next\n");
  EXPECT_EQ(ReadBytes(result), "b0\r\nb1\r\nb2\r\nb3\r\n");
}

}  // namespace
}  // namespace kw
