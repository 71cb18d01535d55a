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
ReadResult LoadSettings(App& app) {
  ReadResult file = ReadTextFile(app.state.settingsPath);
  const LineList lines = SplitLines(file.text);
  if (lines.size() >= 1) ShowDepth(app, lines[0]);
  if (lines.size() >= 2) ShowDelay(app, lines[1]);
  for (int n = 1; n <= kCategories; ++n) {
    const size_t line = static_cast<size_t>(n) + 3;
    if (lines.size() < line) break;
    app.view.SetCategoryCaption(n, lines[line - 1]);
  }
  return file;
}

// The file is rewritten only when it was read whole and has the line: a file that can't be read
// would lose every line (the captions among them), a missing one is not created here, and a short
// one is a fault of the file that a choice does not paper over.
SettingsLineSave RewriteSettingsLine(App& app, int lineNo, int value) {
  using Outcome = SettingsLineSave::Outcome;
  const ReadResult file = ReadTextFile(app.state.settingsPath);
  const LineList lines = SplitLines(file.text);
  const Text number = NumberToText(value);
  SettingsLineSave save;
  save.lines = lines.size();
  if (file.unreadable) {
    save.outcome = Outcome::Unreadable;
  } else if (!file.opened) {
    save.outcome = Outcome::NotWritten;
  } else if (lineNo < 1 || static_cast<size_t>(lineNo) > lines.size()) {
    save.outcome = Outcome::TooShort;
  } else {
    size_t size = 0;
    for (const Text& line : lines) size += line.size() + kCrLf.size();
    Text content;
    content.reserve(size + number.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      content += static_cast<int>(i) + 1 == lineNo ? number : lines[i];
      content += kCrLf;
    }
    save.outcome =
        WriteTextFile(app.state.settingsPath, content) ? Outcome::Saved : Outcome::NotWritten;
  }
  LoadSettings(app);
  // The choice takes effect for this run even where the file could not keep it: the crawl and
  // the combo must not contradict the status.
  if (save.outcome != Outcome::Saved) {
    if (lineNo == 1) ShowDepth(app, number);
    if (lineNo == 2) ShowDelay(app, number);
  }
  return save;
}

namespace {

// The status of a choice: the change, and where the file did not keep it, why.
void ShowChoice(App& app, const char* what, int value, const SettingsLineSave& save) {
  using Outcome = SettingsLineSave::Outcome;
  Text status = Gbk("  当前状态： ") + Gbk(what) + Gbk(" 更新为 ") + kQuote + NumberToText(value) +
                kQuote + Gbk(" ！");
  const Text file = DataFileName(app.state.settingsPath);
  const Text unsaved = Gbk(" 但配置没有保存：");
  switch (save.outcome) {
    case Outcome::Saved:
      break;
    case Outcome::Unreadable:
      status += unsaved + UnreadFilesNote(file);
      break;
    case Outcome::NotWritten:
      status += unsaved + Gbk("写入 ") + file + Gbk(" 失败！");
      break;
    case Outcome::TooShort:
      status += unsaved + file + Gbk(" 只有 ") + NumberToText(static_cast<int>(save.lines)) +
                Gbk(" 行，写入失败！");
      break;
  }
  app.view.SetStatus(status);
}

}  // namespace

void ChangeDepth(App& app, int value) {
  ShowChoice(app, "种子关键词括展深度", value, RewriteSettingsLine(app, 1, value));
}

void ChangeDelay(App& app, int value) {
  ShowChoice(app, "和览川官方系统链接的延时处理时间", value, RewriteSettingsLine(app, 2, value));
}

Text UnreadFilesNote(const Text& files) {
  return Gbk("读取 ") + files + Gbk(" 失败！文件保持原样，没有改动");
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

// The settings window's editor.

Text SettingsEditor::Open() {
  ReadResult file = ReadTextFile(path_);
  missing_ = file.missing;
  unreadable_ = file.unreadable;
  lastSaveFailed_ = false;
  return std::move(file.text);
}

void SettingsEditor::SaveOpened(std::string_view shown) {
  if (missing_) WriteTextFile(path_, shown);
}

bool SettingsEditor::Save(std::string_view text) {
  lastSaveFailed_ = unreadable_ || !WriteTextFile(path_, text);
  return !lastSaveFailed_;
}

MessageText SettingsEditor::ClosingMessage() const {
  const Text file = DataFileName(path_);
  if (lastSaveFailed_) {
    return {Gbk("配制文件保存失败！\r\n\r\n无法写入 ") + file + Gbk("，最后的修改没有保存！"),
            Gbk("配制文件保存失败！"), Buttons::Ok};
  }
  // The file as it now stands on disk, not the editor.
  const ReadResult now = ReadTextFile(path_);
  if (now.unreadable) {
    return {Gbk("配制文件读取失败！\r\n\r\n无法读取 ") + file + Gbk("，文件保持原样，没有改动！"),
            Gbk("配制文件读取失败！"), Buttons::Ok};
  }
  const size_t count = CountLines(now.text);
  if (count == static_cast<size_t>(kSettingsLines)) {
    return {Gbk("配制文件已经保存！\r\n\r\n重启软件即可生效！"), Gbk("配制文件保存成功！"),
            Buttons::Ok};
  }
  return {Gbk("配制文件的 正确行数是 23 行！\r\n\r\n现在是 ") + kQuote +
              NumberToText(static_cast<int32_t>(count)) + kQuote +
              Gbk("行！【看一下是否有空行】\r\n\r\n如果你现在重启软件的话，将会产生"
                  "不可预知的错误，建议您立即重设！"),
          Gbk("配制文件的 行数不对！"), Buttons::YesNoCancel};
}

}  // namespace kw
