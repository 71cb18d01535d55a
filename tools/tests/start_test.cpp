// The tools run on a worker of their own, started through the app's worker starter.
#include <gtest/gtest.h>

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "testing/recording_view.h"
#include "text/gbk.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"

namespace kw {
namespace {

struct Tool {
  const char* name;
  void (*start)(App&);
  Text expected;
};

const std::vector<Tool>& Tools() {
  static const std::vector<Tool> tools = {
      {"duplicate removal", StartDuplicateRemoval, "b\r\na\r\n"},
      {"seed refinement", StartSeedRefinement, "a\r\na\r\n"},
  };
  return tools;
}

void Fill(RecordingView& view) {
  view.UserEditsSeed("a");
  view.UserEditsResult("a\r\nb\r\na");
}

// Start hands the run to the starter and returns without touching the view; the run happens
// when the starter runs it.
TEST(StartTool, HandsTheRunToTheStarterAndReturns) {
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    RecordingView view;
    Fill(view);
    App app(view);
    std::vector<std::function<void()>> pending;
    app.startWorker = [&](std::function<void()> fn) {
      pending.push_back(std::move(fn));
      return true;
    };
    const size_t callsBefore = view.Calls().size();
    tool.start(app);
    EXPECT_EQ(view.Calls().size(), callsBefore);
    ASSERT_EQ(pending.size(), 1u);
    pending[0]();
    EXPECT_EQ(view.ResultText(), tool.expected);
  }
}

// A starter that says no and one that throws, as std::thread does when the system has no thread.
TEST(StartTool, NothingHappensWhenNoWorkerStarts) {
  const std::vector<WorkerStarter> refusing = {
      [](std::function<void()>) { return false; },
      [](std::function<void()>) -> bool {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      },
  };
  for (const Tool& tool : Tools()) {
    for (const WorkerStarter& starter : refusing) {
      SCOPED_TRACE(tool.name);
      RecordingView view;
      Fill(view);
      App app(view);
      app.startWorker = starter;
      tool.start(app);
      EXPECT_TRUE(view.Calls().empty());
      EXPECT_EQ(view.ResultText(), "a\r\nb\r\na");
    }
  }
}

TEST(StartTool, RunsOnAnotherThread) {
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    RecordingView view;
    Fill(view);
    App app(view);
    std::vector<std::thread> workers;
    app.startWorker = [&](std::function<void()> fn) {
      workers.emplace_back(std::move(fn));
      return true;
    };
    std::thread::id runner;
    view.BindResultChanged([&](const BoxChange&) { runner = std::this_thread::get_id(); });
    tool.start(app);
    ASSERT_EQ(workers.size(), 1u);
    const std::thread::id worker = workers[0].get_id();
    workers[0].join();
    EXPECT_EQ(runner, worker);
    EXPECT_EQ(view.ResultText(), tool.expected);
  }
}

}  // namespace
}  // namespace kw
