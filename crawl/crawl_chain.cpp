#include "crawl/crawl_chain.h"

#include <chrono>
#include <thread>
#include <utility>

#include "crawl/extraction.h"
#include "crawl/search_request.h"
#include "text/gbk.h"

namespace kw {

namespace {

constexpr int kLastLevel = 15;             // there is no level 16
constexpr double kLeastDepth = 0.0000001;  // a depth must be above this to start a crawl

// The crawl's own texts, in GBK, made once.
struct CrawlTexts {
  Text levelHead = Gbk("  现在开始第 ");
  Text levelLines = Gbk(" 层抓取工作，本层总行数 ");
  Text levelDone = Gbk(" 当前已经执行了 ");
  Text levelTail = Gbk(" 行！");
  Text emptyHead = Gbk("  在第 ");
  Text emptyTail = Gbk(" 层，发现了一个空格！");
  Text keywordHead = Gbk("  关键词 ");
  Text nothingTail = Gbk(" 没有提取到相关内容！");
  Text statusHead = Gbk("（服务器返回 ");
  Text statusTail = Gbk("）");
  Text failedHead = Gbk(" 请求失败：");
  Text notResolved = Gbk("无法解析主机名 ");
  Text refused = Gbk("无法连接 ");
  Text connectTimedOut = Gbk("连接超时 ");
  Text readTimedOut = Gbk("等待回应超时 ");
  Text tls = Gbk("安全连接（TLS）失败 ");
  Text certificate = Gbk("证书验证失败 ");
  Text cutShort = Gbk("页面没有传完连接就断了 ");
  Text tooManyRedirects = Gbk("重定向次数过多 ");
  Text badRedirect = Gbk("重定向到了不支持的地址 ");
  Text other = Gbk("通信出错 ");
  Text proxyNotResolved = Gbk("无法解析代理服务器 ");
  Text proxyUnreachable = Gbk("无法连接代理服务器 ");
  Text proxyTimedOut = Gbk("连接代理服务器超时 ");
  Text proxyHead = Gbk("代理服务器 ");
  Text proxyLogin = Gbk(" 要求登录");
  Text proxyRefused = Gbk(" 没有转发请求");
  Text proxyStatusHead = Gbk("（返回 ");
  Text compressedHead = Gbk("页面经过压缩（");
  Text compressedTail = Gbk("），请求并没有要求压缩 ");
  Text viaProxy = Gbk("，经代理服务器 ");
  Text notStarted = Gbk("  当前状态： 抓取没有开始：");
  Text notStartedTail = Gbk("！");
  Text failedCountHead = Gbk(" 其中 ");
  Text failedCountTail = Gbk(" 个关键词请求失败");
  Text nextHead = Gbk("  现在开始 进入 ");
  Text nextTail = Gbk(" 层 抓取");
  Text complete = Gbk("  ================= 抓取 工作 完成 =====================");
  Text started = Gbk("  当前状态： 括展关键词 获取完成！");
  Text noSeeds = Gbk("关键词不能小于 1 ！");
  Text noSeedsTitle = Gbk("关键词长度不对");
  Text completeMessage = Gbk("哥：当前抓取工作已经完成了\r\n\r\n到云杉巷休息一下再工作吧！");
  Text completeTitle = Gbk("当前抓取工作完成");
};

const CrawlTexts& Texts() {
  static const CrawlTexts texts;
  return texts;
}

// The pause between requests, read afresh at every use: the user may change it mid-crawl. A
// pause of zero or less returns at once.
void Pause(App& app) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ToInt(app.state.delayText.Get())));
}

// The cause of a failed request in a few words, with the engine's host, or the proxy's when the
// proxy is at fault.
Text FailureText(const ResultPage& page, const Text& host) {
  const CrawlTexts& t = Texts();
  const Text proxy(page.proxy);
  switch (page.failure) {
    case RequestFailure::ProxyNotResolved:
      return t.proxyNotResolved + proxy;
    case RequestFailure::ProxyUnreachable:
      return t.proxyUnreachable + proxy;
    case RequestFailure::ProxyTimedOut:
      return t.proxyTimedOut + proxy;
    case RequestFailure::ProxyLogin:
      return t.proxyHead + proxy + t.proxyLogin;
    case RequestFailure::ProxyRefused: {
      Text text = t.proxyHead + proxy + t.proxyRefused;
      if (page.status != 0) {
        text += t.proxyStatusHead + NumberToText(static_cast<int32_t>(page.status)) + t.statusTail;
      }
      return text;
    }
    case RequestFailure::Compressed:
      return t.compressedHead + Text(page.encoding) + t.compressedTail + host;
    case RequestFailure::NotResolved:
      return t.notResolved + host;
    case RequestFailure::Refused:
      return t.refused + host;
    case RequestFailure::ConnectTimedOut:
      return t.connectTimedOut + host;
    case RequestFailure::ReadTimedOut:
      return t.readTimedOut + host;
    case RequestFailure::Tls:
      return t.tls + host;
    case RequestFailure::Certificate:
      return t.certificate + host;
    case RequestFailure::CutShort:
      return t.cutShort + host;
    case RequestFailure::TooManyRedirects:
      return t.tooManyRedirects + host;
    case RequestFailure::BadRedirect:
      return t.badRedirect + host;
    case RequestFailure::None:
    case RequestFailure::Other:
      break;
  }
  return t.other + host;
}

// " 其中 N 个关键词请求失败" when N requests of the crawl failed, else nothing.
Text FailedCount(const CrawlRun& run) {
  const int failed = run.failedRequests.load();
  if (failed == 0) return {};
  const CrawlTexts& t = Texts();
  return t.failedCountHead + NumberToText(static_cast<int32_t>(failed)) + t.failedCountTail;
}

// The end of a crawl that ends on a worker without its completion (there is no level 16, or the
// next level's worker could not be started): the status says how many requests failed and what
// was not saved, if anything.
void EndWithoutCompletion(App& app, CrawlRun& run) {
  const Text note = FailedCount(run) + run.saves.End();
  if (!note.empty()) app.view.AppendStatus(note);
}

// The level buffers from `level` on that hold something now (left there by earlier crawls of this
// process), for the record of a level that starts.
std::vector<std::pair<int, Text>> BuffersFrom(const LevelBuffers& buffers, int level) {
  std::vector<std::pair<int, Text>> bases;
  for (int l = level; l <= LevelBuffers::kLevels; ++l) {
    Text text = buffers.Copy(l);
    if (!text.empty()) bases.emplace_back(l, std::move(text));
  }
  return bases;
}

// The chain has reached its end: its record goes.
void FinishRecord(CrawlRun& run) {
  if (run.record) run.record->Finish();
}

}  // namespace

void StartCrawl(App& app, LevelBuffers& buffers) {
  const CrawlTexts& t = Texts();
  if (TextLength(app.view.SeedText()) == 0) {
    app.view.ShowMessage(t.noSeeds, t.noSeedsTitle, Buttons::Ok);
  } else {
    // The engine file is read at every start, so that a change applies to the next crawl. One
    // that names no engine stops the crawl before anything changes.
    const EngineChoice engine = ChooseEngine(app.engineFile, app.engineHost);
    if (!engine.ok) {
      app.view.SetStatus(engine.status);
      return;
    }
    // So does a certificate file that can't serve: every https request would fail.
    if (const Text problem = CertificateFileProblem(); !problem.empty()) {
      app.view.SetStatus(t.notStarted + problem + t.notStartedTail);
      return;
    }
    // Begun before the result box is emptied: that save is the crawl's first.
    auto run = std::make_shared<CrawlRun>(app.state.resultSaves, app.saver, engine.engine);
    // An interrupted crawl of this category offered for continuing goes on; otherwise the crawl
    // starts afresh, and an earlier crawl's record goes before the result box is emptied.
    run->resume = app.crawlRecords.TakeOffer(app.state.resultPath);
    if (!run->resume) {
      app.saver.Remove(CrawlRecordPath(app.state.resultPath));
      app.view.SetResultText({});
    }
    run->record = app.crawlRecords.Begin(app.saver, app.state.resultPath);
    const int first = run->resume ? run->resume->header.level : 1;
    // Set before the first level starts, so that it comes before every status of the levels
    // wherever the view's calls are carried out.
    app.view.SetStatus(t.started);
    const bool started =
        ToNumber(app.state.depthText.Get()) > kLeastDepth && StartLevel(app, buffers, first, run);
    // A crawl that ends right here says what was not saved once its one save is made; the window's
    // thread does not wait for that.
    if (!started) {
      app.saver.After([&app, run] {
        const Text note = run->saves.EndNow();
        if (!note.empty()) app.view.AppendStatus(note);
      });
    }
    return;
  }
  app.view.SetStatus(t.started);
}

bool StartLevel(App& app, LevelBuffers& buffers, int level, std::shared_ptr<CrawlRun> run) {
  return StartWorker(app, [&app, &buffers, level, run] { RunLevel(app, buffers, level, run); });
}

void RunLevel(App& app, LevelBuffers& buffers, int level, std::shared_ptr<CrawlRun> run) {
  if (level < 1 || level > kLastLevel) return;
  const CrawlTexts& t = Texts();
  MainView& view = app.view;

  // Level 1 reads the seed box now; a later level takes its copy of the level buffer before. A
  // level that goes on where an interrupted crawl stopped takes the recorded line list, puts back
  // what its level buffers held, and starts at the first line whose block was not recorded.
  std::optional<CrawlPlace> resume = std::exchange(run->resume, std::nullopt);
  if (resume && resume->header.level != level) resume.reset();
  Text seeds;
  int32_t from = 1;
  if (resume) {
    if (run->record) run->record->Continue(*resume);
    for (const auto& [buffered, text] : resume->header.bases) buffers.PutFront(buffered, text);
    for (const RecordBlock& found : resume->blocks) buffers.Prepend(level, found.block);
    from = resume->NextLine();
    seeds = std::move(resume->header.lines);
    resume.reset();
  } else {
    seeds = level == 1 ? view.SeedText() : buffers.Copy(level - 1);
    if (run->record && run->record->Keeping())
      run->record->StartLevel(level, seeds, BuffersFrom(buffers, level));
  }
  const Text levelText = NumberToText(static_cast<int32_t>(level));
  const Text progressHead = t.levelHead + levelText + t.levelLines +
                            NumberToText(static_cast<int32_t>(CountLines(seeds))) + t.levelDone;
  int32_t i = 0;
  ForEachLine(seeds, [&](std::string_view line) {
    if (++i < from) return;  // done before the interruption
    view.SetStatus(progressHead + NumberToText(i) + t.levelTail);
    if (line.empty()) {
      view.SetStatus(t.emptyHead + levelText + t.emptyTail);
      return;  // an empty line costs neither a request nor a pause
    }
    const Text keyword(line);
    const ResultPage page = FetchResultPage(run->engine, keyword);
    // Whatever arrived is used, also of a request that failed: a page cut off after its block
    // still gives its keywords.
    const Extraction related = ExtractRelated(page.text);
    if (related.found) {
      buffers.Prepend(level, related.keywords);  // level 15 keeps no buffer
      // The record's entry is saved before the append it describes.
      if (run->record) run->record->Block(i, related.keywords);
      view.AppendResultText(related.keywords);
    }
    if (page.failure != RequestFailure::None) {
      ++run->failedRequests;
      view.SetStatus(t.keywordHead + keyword + t.failedHead + FailureText(page, run->engine.host));
    } else if (!related.found) {
      Text status = t.keywordHead + keyword + t.nothingTail;
      if (page.status != 200 && page.status != 0) {
        status += t.statusHead + NumberToText(static_cast<int32_t>(page.status));
        // Through a proxy, the status may be the proxy's as well as the engine's.
        if (!page.proxy.empty()) status += t.viaProxy + Text(page.proxy);
        status += t.statusTail;
      }
      view.SetStatus(status);
    }
    Pause(app);
  });

  if (level < ToInt(app.state.depthText.Get())) {
    view.SetStatus(t.nextHead + NumberToText(static_cast<int32_t>(level + 1)) + t.nextTail);
    Pause(app);
    // There is no level 16: the chain ends here. A level that can't be started leaves the record,
    // so that the crawl can still go on from there.
    if (level + 1 > kLastLevel) {
      FinishRecord(*run);
      EndWithoutCompletion(app, *run);
    } else if (!StartLevel(app, buffers, level + 1, run)) {
      EndWithoutCompletion(app, *run);
    }
  } else {
    // Only an append may return before the window has taken it; the status set here returns once
    // every append made before it has been taken, and End waits until their saves are made.
    const Text failed = FailedCount(*run);
    view.SetStatus(t.complete + failed);
    FinishRecord(*run);
    const Text note = run->saves.End();
    if (!note.empty()) view.AppendStatus(note);
    // The message gets a line for each note, without the blank that joins it to the status.
    Text message = t.completeMessage;
    for (const Text& line : {failed, note}) {
      if (!line.empty()) message += "\r\n\r\n" + line.substr(1);
    }
    view.ShowMessage(message, t.completeTitle, Buttons::Ok);
  }
}

}  // namespace kw
