// Kills a process that saves a crawl's appends and the tools' rewrites at many random moments.
// After each kill the result file must hold the text of the last completed save, or that text
// followed by part of the append under way: never a torn rewrite, never less than a completed
// save wrote, never bytes that no save wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/recording_view.h"
#include "testing/temp_dir.h"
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
pid_t StartDriver(const std::string& folder, uint32_t seed, int* out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    const std::string seedText = std::to_string(seed);
    ::execl(SAVE_DRIVER, SAVE_DRIVER, folder.c_str(), seedText.c_str(), nullptr);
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
    pid_t pid = StartDriver(dir.path(), seed, &out);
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

}  // namespace
}  // namespace kw
