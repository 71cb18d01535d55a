#include "core/settings.h"

#include <string>

#include "core/categories.h"
#include "core/gbk.h"
#include "core/text_file.h"

namespace kw {

namespace {

void ShowDepth(App& app, const Text& text) {
  app.state.depthText.Set(text);
  app.view.SetDepthText(text);
}

void ShowDelay(App& app, const Text& text) {
  app.state.delayText.Set(text);
  app.view.SetDelayText(text);
}

}  // namespace

// A short file loads as far as it goes: whatever its missing lines would set keeps the value it
// had (at start-up, the window's empty fields and its own captions). The combo fields always
// show what the crawl will read.
void LoadSettings(App& app) {
  const LineList lines = SplitLines(ReadTextFile(app.state.settingsPath).text);
  if (lines.size() >= 1) ShowDepth(app, lines[0]);
  if (lines.size() >= 2) ShowDelay(app, lines[1]);
  for (int n = 1; n <= kCategories; ++n) {
    const size_t line = static_cast<size_t>(n) + 3;
    if (lines.size() < line) break;
    app.view.SetCategoryCaption(n, lines[line - 1]);
  }
}

void RewriteSettingsLine(App& app, int lineNo, int value) {
  const ReadResult file = ReadTextFile(app.state.settingsPath);
  const LineList lines = SplitLines(file.text);
  const Text number = NumberToText(value);
  bool stored = false;
  // A settings file that can't be opened is not created here.
  if (file.opened) {
    size_t size = 0;
    for (const Text& line : lines) size += line.size() + kCrLf.size();
    Text content;
    content.reserve(size + number.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      content += static_cast<int>(i) + 1 == lineNo ? number : lines[i];
      content += kCrLf;
    }
    stored = WriteTextFile(app.state.settingsPath, content) && lineNo >= 1 &&
             static_cast<size_t>(lineNo) <= lines.size();
  }
  LoadSettings(app);
  // The choice takes effect for this run even where the file could not keep it (missing, short
  // or read-only file, failed write): the crawl and the combo must not contradict the status.
  if (!stored) {
    if (lineNo == 1) ShowDepth(app, number);
    if (lineNo == 2) ShowDelay(app, number);
  }
}

void ChangeDepth(App& app, int value) {
  RewriteSettingsLine(app, 1, value);
  app.view.SetStatus(Gbk("  当前状态： 种子关键词括展深度 更新为 ") + kQuote + NumberToText(value) +
                     kQuote + Gbk(" ！"));
}

void ChangeDelay(App& app, int value) {
  RewriteSettingsLine(app, 2, value);
  app.view.SetStatus(Gbk("  当前状态： 和览川官方系统链接的延时处理时间 更新为 ") + kQuote +
                     NumberToText(value) + kQuote + Gbk(" ！"));
}

Text DefaultSettingsText() {
  static constexpr const char* kLines[kSettingsLines] = {
      "2",        "3000",     "本行保留，请勿改动", "数码家电", "服装鞋帽", "食品饮料",
      "美容护肤", "母婴用品", "家居家装",           "汽车用品", "运动户外", "旅游出行",
      "教育培训", "医疗健康", "金融理财",           "房产装修", "游戏动漫", "影视音乐",
      "图书文具", "宠物用品", "招聘求职",           "本地生活", "其他分类",
  };
  Text text;
  for (const char* line : kLines) {
    text += Gbk(line);
    text += kCrLf;
  }
  return text;
}

}  // namespace kw
