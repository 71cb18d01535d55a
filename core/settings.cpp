#include "core/settings.h"

#include <string>

#include "core/categories.h"
#include "files/text_file.h"
#include "text/gbk.h"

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

// Sets depth, pause and captions from the settings file's text. A short file loads as far as it
// goes: whatever its missing lines would set keeps the value it had (at start-up, the window's
// empty fields and its own captions). The combo fields always show what the crawl will read.
void ApplySettings(App& app, const Text& text) {
  const LineList lines = SplitLines(text);
  if (lines.size() >= 1) ShowDepth(app, lines[0]);
  if (lines.size() >= 2) ShowDelay(app, lines[1]);
  for (int n = 1; n <= kCategories; ++n) {
    const size_t line = static_cast<size_t>(n) + 3;
    if (lines.size() < line) break;
    app.view.SetCategoryCaption(n, lines[line - 1]);
  }
}

// A depth or pause choice. The file is rewritten only when it was read whole and has the line: a
// file that can't be read would lose every line (the captions among them), a missing one is not
// created here, and a short one is a fault of the file that a choice does not paper over. The
// file is read as the saves asked for it will leave it, so that a choice made while the one before
// still waits to be written keeps that one.
void ChangeChoice(App& app, const char* what, int lineNo, int value) {
  const ReadResult file = ReadAsSaved(app.saver, app.state.settingsPath);
  const LineList lines = SplitLines(file.text);
  const Text number = NumberToText(value);
  const Text name = DataFileName(app.state.settingsPath);
  const Text unsaved = Gbk(" 但配置没有保存：");
  const Text writeFailed = unsaved + Gbk("写入 ") + name + Gbk(" 失败！");
  Text status =
      Gbk("  当前状态： ") + Gbk(what) + Gbk(" 更新为 ") + kQuote + number + kQuote + Gbk(" ！");
  std::shared_ptr<BoxContent> content;
  if (file.unreadable) {
    status += unsaved + UnreadFilesNote(name);
  } else if (!file.opened) {
    status += writeFailed;
  } else if (lineNo < 1 || static_cast<size_t>(lineNo) > lines.size()) {
    status += unsaved + name + Gbk(" 只有 ") + NumberToText(static_cast<int>(lines.size())) +
              Gbk(" 行，写入失败！");
  } else {
    size_t size = 0;
    for (const Text& line : lines) size += line.size() + kCrLf.size();
    Text text;
    text.reserve(size + number.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      text += static_cast<int>(i) + 1 == lineNo ? number : lines[i];
      text += kCrLf;
    }
    content = std::make_shared<BoxContent>(std::move(text));
  }
  // The settings as the file will hold them, the choice taking effect for this run even where the
  // file can't keep it: the crawl and the combo must not contradict the status.
  ApplySettings(app, content ? content->bytes() : file.text);
  if (lineNo == 1) ShowDepth(app, number);
  if (lineNo == 2) ShowDelay(app, number);
  app.view.SetStatus(status);
  if (!content) return;
  app.saver.SaveWhole(app.state.settingsPath, content,
                      [&app, status, unsaved, writeFailed, name](const Saver::Outcome& saved) {
                        if (!saved.ok) {
                          const Text why =
                              saved.held ? unsaved + name + Gbk(" 被其他程序占用，暂时无法保存")
                                         : writeFailed;
                          app.view.SetStatus(WithOtherKept(name, saved, status + why));
                        } else if (saved.retried) {
                          app.view.SetStatus(WithOtherKept(name, saved, SavedAfterAll(name)));
                        } else if (!saved.otherKept.empty()) {
                          app.view.SetStatus(WithOtherKept(name, saved, status));
                        }
                      });
}

}  // namespace

ReadResult LoadSettings(App& app) {
  ReadResult file = ReadAsSaved(app.saver, app.state.settingsPath);
  ApplySettings(app, file.text);
  return file;
}

void ChangeDepth(App& app, int value) {
  ChangeChoice(app, "种子关键词括展深度", 1, value);
}

void ChangeDelay(App& app, int value) {
  ChangeChoice(app, "和览川官方系统链接的延时处理时间", 2, value);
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
  ReadResult file = ReadAsSaved(saver_, path_);
  missing_ = file.missing;
  unreadable_ = file.unreadable;
  held_ = file.held;
  readOnly_ = file.readOnly;
  lastSaveFailed_->store(false);
  return std::move(file.text);
}

Text SettingsEditor::OpeningStatus() const {
  if (!held_ && !readOnly_) return {};
  ReadResult found;
  found.held = held_;
  found.readOnly = readOnly_;
  LoadNotes notes;
  notes.Add(DataFileName(path_), found);
  return notes.Status();
}

void SettingsEditor::SaveOpened(std::shared_ptr<BoxContent> shown) {
  if (missing_) saver_.SaveWhole(path_, std::move(shown), {});
}

void SettingsEditor::Save(std::shared_ptr<BoxContent> text) {
  if (unreadable_) {
    lastSaveFailed_->store(true);
    return;
  }
  saver_.SaveWhole(path_, std::move(text),
                   [failed = lastSaveFailed_, kept = othersKept_](const Saver::Outcome& saved) {
                     failed->store(!saved.ok);
                     if (saved.otherKept.empty()) return;
                     std::lock_guard lock(kept->mutex);
                     kept->names.push_back(saved.otherKept);
                   });
}

MessageText SettingsEditor::ClosingMessage() const {
  MessageText message = CountMessage();
  std::lock_guard lock(othersKept_->mutex);
  Text lead;
  for (const Text& copy : othersKept_->names) {
    lead +=
        DataFileName(path_) + Gbk(" 被其他程序改过，改过的版本另存为：\r\n") + copy + "\r\n\r\n";
  }
  message.text = lead + message.text;
  return message;
}

MessageText SettingsEditor::CountMessage() const {
  const Text file = DataFileName(path_);
  if (lastSaveFailed_->load()) {
    return {Gbk("配制文件保存失败！\r\n\r\n无法写入 ") + file +
                Gbk("，最后的修改还没有保存！\r\n\r\n文件可以写入时会自动保存；关闭软件时"
                    "仍然无法写入的话，修改将另存在它旁边。"),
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
