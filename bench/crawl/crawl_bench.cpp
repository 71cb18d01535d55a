// What the crawl costs beyond its fetches. The demo engine runs in this process on loopback;
// 1,000 keywords are crawled with no pause through the recording view (one level), and the same
// 1,000 addresses are fetched by a plain libcurl loop, one easy handle and connection each. A
// third figure is the crawl's own work alone: the same pages extracted, buffered and shown with
// no network at all.
//
// Then the same crawl with its saves made into a data folder on the saver's thread, with and
// without the record that lets an interrupted crawl go on, from the click to the last save made;
// and the record of a level of 100,000 lines: its size, its whole write at the level's start and
// the append of one block's entry.
//
// Each figure is the best of several rounds, taken in turns, so that load from elsewhere on the
// machine distorts them least.
//
//   crawl_bench [keywords=1000] [rounds=7]
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/categories.h"
#include "core/crawl_record.h"
#include "crawl/crawl_chain.h"
#include "crawl/extraction.h"
#include "crawl/search_request.h"
#include "demo/demo_pages.h"
#include "demo/loopback_server.h"
#include "files/text_file.h"
#include "testing/recording_view.h"
#include "testing/temp_dir.h"
#include "testing/worker_tracker.h"
#include "text/gbk.h"

namespace kw {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The fastest round: the one least disturbed by whatever else the machine runs.
double Best(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The plain loop: one GET per address, nothing done with the body.
double PlainFetches(const std::vector<std::string>& addresses, size_t& bytes) {
  bytes = 0;
  const auto start = Clock::now();
  for (const std::string& address : addresses) {
    CURL* h = curl_easy_init();
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    bytes += body.size();
  }
  return Seconds(Clock::now() - start);
}

// The request layer alone: HttpGet with all its settings and bounds, nothing else.
double RequestLayer(const std::vector<std::string>& addresses) {
  const auto start = Clock::now();
  for (const std::string& address : addresses) HttpGet(address);
  return Seconds(Clock::now() - start);
}

// The crawl: one level over the seed lines, delay 0, through the recording view.
double Crawl(const Text& host, const Text& seeds, size_t& found) {
  RecordingView view;
  App app(view);
  LevelBuffers buffers;
  WorkerTracker workers;
  app.engineHost = host;
  app.startWorker = workers.Starter();
  app.state.delayText.Set("0");
  app.state.depthText.Set("1");
  view.UserEditsSeed(seeds);
  const auto start = Clock::now();
  StartCrawl(app, buffers);
  workers.JoinAll();
  const double seconds = Seconds(Clock::now() - start);
  found = CountLines(view.ResultText());
  return seconds;
}

// The crawl into a data folder with the saver on its thread, the record kept or not: from the
// click to the last save made.
double CrawlSaving(const Text& host, const Text& seeds, bool record) {
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  ScopedWorkingDir inDir(dir.path());
  double seconds = 0;
  {
    RecordingView view;
    App app(view);
    LevelBuffers buffers;
    WorkerTracker workers;
    app.engineHost = host;
    app.startWorker = workers.Starter();
    app.state.delayText.Set("0");
    app.state.depthText.Set("1");
    app.saver.StartThread();
    BindBoxReactions(app, view);
    SelectCategory(app, 1);
    if (!record) app.crawlRecords.KeepNone();
    view.UserEditsSeed(seeds);
    app.saver.Wait();
    const auto start = Clock::now();
    StartCrawl(app, buffers);
    workers.JoinAll();
    app.saver.Wait();
    seconds = Seconds(Clock::now() - start);
  }
  CloseKeptFiles();
  return seconds;
}

// The record of a level of 100,000 lines: its size, its whole write and one block's entry
// appended (the best of `rounds`).
void RecordOfALongLevel(int rounds) {
  TempDir dir;
  RecordHeader header;
  header.resultFile = "data\\jg-1.txt";
  header.level = 2;
  for (int i = 0; i < 100000; ++i) header.lines += Gbk("关键词") + std::to_string(i) + "\r\n";
  header.seed = StampOf(header.lines);
  header.result = StampOf(header.lines);
  Text block;
  for (int i = 0; i < 10; ++i) block += Gbk("相关关键词") + std::to_string(i) + "\r\n";
  const Text path = dir / "jg-1.crawl";
  std::vector<double> whole, entry, made;
  size_t size = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    Text bytes = RecordHeaderBytes(header);
    WriteTextFile(path, bytes);
    whole.push_back(Seconds(Clock::now() - start));
    size = bytes.size();
    start = Clock::now();
    constexpr int kEntries = 100;
    for (int e = 1; e <= kEntries; ++e) {
      Sha256 result;
      result.Add(block);
      const Text added = RecordBlockBytes({e, block, StampOf(result)});
      bytes += added;
      AppendTextFile(path, added, bytes.size());
    }
    entry.push_back(Seconds(Clock::now() - start) / kEntries);
    // The crawl's own part of an entry: the result's hash carried on and the entry's bytes.
    start = Clock::now();
    Sha256 carried;
    size_t total = 0;
    for (int e = 1; e <= 1000; ++e) {
      carried.Add(block);
      total += RecordBlockBytes({e, block, StampOf(carried)}).size();
    }
    made.push_back(Seconds(Clock::now() - start) / 1000);
    if (total == 0) std::printf("-");
  }
  CloseKeptFiles();
  std::printf(
      "record of a level of 100,000 lines: %zu bytes, written whole in %.1f ms; "
      "a block's entry (10 lines) appended and flushed in %.3f ms, made on the crawl's thread "
      "in %.1f us\n",
      size, 1000 * Best(whole), 1000 * Best(entry), 1e6 * Best(made));
}

// The crawl's own work on pages already fetched: statuses, extraction, buffer, result box.
double OwnWork(const std::vector<Text>& keywords, const std::vector<Text>& pages) {
  RecordingView view;
  App app(view);
  LevelBuffers buffers;
  app.state.delayText.Set("0");
  const Text progress = Gbk("  现在开始第 1 层抓取工作，本层总行数 1000 当前已经执行了 ");
  const Text tail = Gbk(" 行！"), nothingHead = Gbk("  关键词 "), nothingTail = Gbk(" 没有");
  const auto start = Clock::now();
  for (size_t i = 0; i < pages.size(); ++i) {
    view.SetStatus(progress + NumberToText(static_cast<int32_t>(i + 1)) + tail);
    const Extraction e = ExtractRelated(pages[i]);
    if (e.found) {
      buffers.Prepend(1, e.keywords);
      view.AppendResultText(e.keywords);
    } else {
      view.SetStatus(nothingHead + keywords[i] + nothingTail);
    }
    (void)ToInt(app.state.delayText.Get());
  }
  return Seconds(Clock::now() - start);
}

}  // namespace
}  // namespace kw

int main(int argc, char** argv) {
  using namespace kw;
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  InitHttpClient();
  LoopbackServer engine([](const LoopbackServer::Request& r) {
    return LoopbackServer::Reply{DemoResponse(r.target)};
  });

  std::vector<Text> keywords;
  std::vector<std::string> addresses;
  Text seeds;
  for (int i = 0; i < count; ++i) {
    keywords.push_back(Gbk("关键词") + std::to_string(i));
    addresses.push_back(QueryAddress(engine.host(), keywords.back()));
    seeds += keywords.back() + "\r\n";
  }
  std::vector<Text> pages;
  for (const Text& k : keywords) pages.push_back(FetchResultPage(engine.host(), k));

  std::vector<double> plain, layer, crawl, own, saving, recorded;
  size_t bytes = 0, found = 0;
  for (int r = 0; r < rounds; ++r) {
    plain.push_back(PlainFetches(addresses, bytes));
    layer.push_back(RequestLayer(addresses));
    crawl.push_back(Crawl(engine.host(), seeds, found));
    own.push_back(OwnWork(keywords, pages));
    // Taken in turns, so that neither always runs first.
    if (r % 2 == 0) {
      saving.push_back(CrawlSaving(engine.host(), seeds, false));
      recorded.push_back(CrawlSaving(engine.host(), seeds, true));
    } else {
      recorded.push_back(CrawlSaving(engine.host(), seeds, true));
      saving.push_back(CrawlSaving(engine.host(), seeds, false));
    }
  }
  const double p = Best(plain), l = Best(layer), c = Best(crawl), o = Best(own);
  std::printf(
      "keywords: %d, rounds: %d (best of each), page bytes fetched per round: %zu, "
      "keywords found: %zu\n",
      count, rounds, bytes, found);
  std::printf("plain libcurl loop:   %8.3f s  (%.3f ms per fetch)\n", p, 1000 * p / count);
  std::printf("HttpGet loop:         %8.3f s  (%.3f ms per fetch)\n", l, 1000 * l / count);
  std::printf("crawl, delay 0:       %8.3f s  (%.3f ms per keyword)\n", c, 1000 * c / count);
  std::printf("crawl / plain:        %8.3f  (crawl adds %+.1f%%)\n", c / p, 100 * (c - p) / p);
  std::printf("crawl's own work:     %8.3f s  (%.1f%% of the plain fetches; no network)\n", o,
              100 * o / p);
  const double s = Best(saving), k = Best(recorded);
  // Each round's two crawls run one right after the other: their ratio is the least disturbed by
  // the machine's load drifting over the rounds.
  std::vector<double> ratios;
  for (size_t r = 0; r < saving.size(); ++r) ratios.push_back(recorded[r] / saving[r]);
  std::sort(ratios.begin(), ratios.end());
  std::printf("crawl saving, no record:   %8.3f s  (%.3f ms per keyword)\n", s, 1000 * s / count);
  std::printf(
      "crawl saving, its record:  %8.3f s  (%.3f ms per keyword; best against best %.3fx, "
      "median of the rounds' ratios %.3fx, from %.3fx to %.3fx)\n",
      k, 1000 * k / count, k / s, ratios[ratios.size() / 2], ratios.front(), ratios.back());
  RecordOfALongLevel(rounds);
  return 0;
}
