// Kills a process that saves a crawl's appends and the tools' rewrites at many random moments.
// After each kill the result file must hold the text of the last completed save, or that text
// followed by part of the append under way: never a torn rewrite, never less than a completed
// save wrote, never bytes that no save wrote. And a tool run killed at any moment leaves the
// result file with the old list or the whole new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "text/gbk.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"
#include "tools/tests/save_session.h"

namespace kw {
namespace {

constexpr char kBefore[] = "before\r\n";

struct Save {
  bool append;
  Text bytes;  // the appended bytes, or the whole text
};

// The saves the session makes, replayed in this process, until there are at least `count`.
std::vector<Save> Replay(uint32_t seed, size_t count) {
  RecordingView view;
  std::vector<Save> saves;
  view.BindResultChanged([&](const BoxChange& change) {
    if (change.kind == BoxChange::Kind::Appended)
      saves.push_back({true, Text(change.appended)});
    else
      saves.push_back({false, view.ResultText()});
  });
  SaveSession session(seed);
  session.Begin(view);
  while (saves.size() < count) session.Step(view);
  return saves;
}

// Starts the driver and returns its pid; its standard output goes to *out.
pid_t StartDriver(const std::string& folder, const std::string& mode, int* out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execl(SAVE_DRIVER, SAVE_DRIVER, folder.c_str(), mode.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(fds[1]);
  *out = fds[0];
  return pid;
}

// Counts the bytes on fd until the deadline; with no deadline, until the end.
size_t CountBytes(int fd, std::chrono::steady_clock::time_point until, bool toEnd) {
  size_t count = 0;
  char buffer[4096];
  for (;;) {
    int wait = -1;
    if (!toEnd) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return count;
      wait = static_cast<int>(left.count());
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, wait) <= 0) return count;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return count;
    count += static_cast<size_t>(n);
  }
}

TEST(CrashSafety, AKilledSaveLeavesTheLastSaveOrPartOfTheAppendUnderWay) {
  for (uint32_t round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "data").c_str(), 0755), 0);
    const std::string file = dir / "data/jg-1.txt";
    WriteBytes(file, kBefore);

    const uint32_t seed = 7000 + round;
    int out = -1;
    pid_t pid = StartDriver(dir.path(), std::to_string(seed), &out);
    ASSERT_GT(pid, 0);
    // Kill at a moment spread over the first few hundred milliseconds of saving.
    const auto delay = std::chrono::milliseconds(1 + (round * 37) % 250);
    size_t done = CountBytes(out, std::chrono::steady_clock::now() + delay, false);
    ::kill(pid, SIGKILL);
    done += CountBytes(out, {}, true);  // what it reported before it died
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the driver ended by itself: " << status;

    const std::vector<Save> saves = Replay(seed, done + 1);
    Text last = kBefore;  // the text of the last completed save
    for (size_t i = 0; i < done; ++i)
      last = saves[i].append ? last + saves[i].bytes : saves[i].bytes;
    const Save& next = saves[done];
    const Text after = next.append ? last + next.bytes : next.bytes;

    const std::string bytes = ReadBytes(file);
    const bool partOfAppend = next.append && bytes.size() >= last.size() &&
                              bytes.size() <= after.size() &&
                              after.compare(0, bytes.size(), bytes) == 0;
    EXPECT_TRUE(bytes == last || bytes == after || partOfAppend)
        << "after " << done << " saves the file holds " << bytes.size() << " bytes; the last save "
        << "wrote " << last.size() << ", the next would write " << after.size();
  }
}

// Reads the driver's reports until `what` comes; false when the output ends or the deadline passes
// first.
bool WaitFor(int fd, char what, std::chrono::seconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return false;
    if (c == what) return true;
  }
}

// A result list of `lines` keywords, a good part of them repeated, some holding the seeds.
Text OldList(size_t lines) {
  std::vector<Text> words;
  for (const char* word : {"手机", "价格", "图片", "男鞋", "女鞋", "怎么样", "品牌", "推荐"})
    words.push_back(Gbk(word));
  std::mt19937 random(42);
  Text list;
  for (size_t i = 0; i < lines; ++i) {
    list += words[random() % words.size()] + words[random() % words.size()];
    list += NumberToText(static_cast<int32_t>(random() % (lines / 2)));
    list += kCrLf;
  }
  return list;
}

// A killed run once left an empty or a cut list: the run emptied the file with the box, then added
// the kept lines. Now the file keeps the old list until the run's one whole write of the new list.
// The kills fall from early in a run to its end; a last one after the run ended finds the new list.
TEST(CrashSafety, AToolRunKilledAtAnyMomentLeavesTheOldListOrTheWholeNewOne) {
  struct Tool {
    const char* name;
    const char* mode;
    void (*run)(MainView&);
  };
  const std::vector<Tool> tools = {{"duplicate removal", "dedupe", DuplicateRemoval},
                                   {"seed refinement", "refine", SeedRefinement}};
  const Text seeds = Gbk("鞋\r\n品牌");
  const Text before = OldList(20000);
  constexpr int kRounds = 8;
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    RecordingView reference;
    reference.UserEditsSeed(seeds);
    reference.UserEditsResult(before);
    tool.run(reference);
    const Text after = reference.ResultText();
    ASSERT_NE(after, before);

    std::chrono::steady_clock::duration runTime{};
    int midRun = 0;
    // Round kRounds waits for the run's end, and times the run for the rounds after it.
    for (int round = kRounds; round >= 0; --round) {
      SCOPED_TRACE("round " + std::to_string(round));
      TempDir dir;
      ASSERT_EQ(::mkdir((dir / "data").c_str(), 0755), 0);
      WriteBytes(dir / "data/zz-1.txt", seeds);
      WriteBytes(dir / "data/jg-1.txt", before);
      int out = -1;
      const pid_t pid = StartDriver(dir.path(), tool.mode, &out);
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(WaitFor(out, 'r', std::chrono::seconds(60)));
      const auto start = std::chrono::steady_clock::now();
      if (round == kRounds) {
        ASSERT_TRUE(WaitFor(out, 'd', std::chrono::seconds(120)));
        runTime = std::chrono::steady_clock::now() - start;
      } else {
        std::this_thread::sleep_for(runTime * round / kRounds);
      }
      ::kill(pid, SIGKILL);
      const bool ended = round == kRounds || WaitFor(out, 'd', std::chrono::seconds(10));
      ::close(out);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the driver ended by itself: " << status;
      if (!ended) ++midRun;

      const std::string bytes = ReadBytes(dir / "data/jg-1.txt");
      EXPECT_TRUE(bytes == before || bytes == after)
          << "the file holds " << bytes.size() << " bytes; the old list has " << before.size()
          << ", the new one " << after.size() << (ended ? " (the run had ended)" : "");
      if (ended) {
        EXPECT_EQ(bytes, after);
      }
    }
    // The test is only as good as the kills that fell into a run.
    EXPECT_GT(midRun, 0);
  }
}

}  // namespace
}  // namespace kw
