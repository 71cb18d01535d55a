#include "crawl/crawl_chain.h"

#include <chrono>
#include <thread>

#include "core/gbk.h"
#include "crawl/extraction.h"
#include "crawl/search_request.h"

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
  Text nothingHead = Gbk("  关键词 ");
  Text nothingTail = Gbk(" 没有提取到相关内容！");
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

// The end of a crawl that ends on a worker without its completion (there is no level 16, or the
// next level's worker could not be started): the status says what was not saved, if anything.
void EndWithoutCompletion(App& app, RunSaves& saves) {
  const Text note = saves.End();
  if (!note.empty()) app.view.AppendStatus(note);
}

}  // namespace

void StartCrawl(App& app, LevelBuffers& buffers) {
  const CrawlTexts& t = Texts();
  if (TextLength(app.view.SeedText()) == 0) {
    app.view.ShowMessage(t.noSeeds, t.noSeedsTitle, Buttons::Ok);
  } else {
    // Begun before the result box is emptied: that save is the crawl's first.
    auto saves = std::make_shared<RunSaves>(app.state.resultSaves, app.saver);
    app.view.SetResultText({});
    // Set before the first level starts, so that it comes before every status of the levels
    // wherever the view's calls are carried out.
    app.view.SetStatus(t.started);
    const bool started =
        ToNumber(app.state.depthText.Get()) > kLeastDepth && StartLevel(app, buffers, 1, saves);
    // A crawl that ends right here says what was not saved once its one save is made; the window's
    // thread does not wait for that.
    if (!started) {
      app.saver.After([&app, saves] {
        const Text note = saves->EndNow();
        if (!note.empty()) app.view.AppendStatus(note);
      });
    }
    return;
  }
  app.view.SetStatus(t.started);
}

bool StartLevel(App& app, LevelBuffers& buffers, int level, std::shared_ptr<RunSaves> saves) {
  return StartWorker(app, [&app, &buffers, level, saves] { RunLevel(app, buffers, level, saves); });
}

void RunLevel(App& app, LevelBuffers& buffers, int level, std::shared_ptr<RunSaves> saves) {
  if (level < 1 || level > kLastLevel) return;
  const CrawlTexts& t = Texts();
  MainView& view = app.view;

  // Level 1 reads the seed box now; a later level takes its copy of the level buffer before.
  const Text seeds = level == 1 ? view.SeedText() : buffers.Copy(level - 1);
  const Text levelText = NumberToText(static_cast<int32_t>(level));
  const Text progressHead = t.levelHead + levelText + t.levelLines +
                            NumberToText(static_cast<int32_t>(CountLines(seeds))) + t.levelDone;
  int32_t i = 0;
  ForEachLine(seeds, [&](std::string_view line) {
    view.SetStatus(progressHead + NumberToText(++i) + t.levelTail);
    if (line.empty()) {
      view.SetStatus(t.emptyHead + levelText + t.emptyTail);
      return;  // an empty line costs neither a request nor a pause
    }
    const Text keyword(line);
    const Extraction related = ExtractRelated(FetchResultPage(app.engineHost, keyword));
    if (related.found) {
      buffers.Prepend(level, related.keywords);  // level 15 keeps no buffer
      view.AppendResultText(related.keywords);
    } else {
      view.SetStatus(t.nothingHead + keyword + t.nothingTail);
    }
    Pause(app);
  });

  if (level < ToInt(app.state.depthText.Get())) {
    view.SetStatus(t.nextHead + NumberToText(static_cast<int32_t>(level + 1)) + t.nextTail);
    Pause(app);
    if (level + 1 > kLastLevel || !StartLevel(app, buffers, level + 1, saves))
      EndWithoutCompletion(app, *saves);
  } else {
    // Only an append may return before the window has taken it; the status set here returns once
    // every append made before it has been taken, and End waits until their saves are made.
    view.SetStatus(t.complete);
    const Text note = saves->End();
    if (note.empty()) {
      view.ShowMessage(t.completeMessage, t.completeTitle, Buttons::Ok);
    } else {
      view.AppendStatus(note);
      view.ShowMessage(t.completeMessage + "\r\n\r\n" + note.substr(1), t.completeTitle,
                       Buttons::Ok);
    }
  }
}

}  // namespace kw
