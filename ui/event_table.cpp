// The main window's event table: every event of the window that has an action, and the action.
// No other event of the window reaches the tool's procedures.
#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <vector>

#include "core/categories.h"
#include "core/settings.h"
#include "core/startup.h"
#include "crawl/crawl_chain.h"
#include "text/gbk.h"
#include "tools/duplicate_removal.h"
#include "tools/seed_refinement.h"
#include "ui/box_codec.h"
#include "ui/keyword_box.h"
#include "ui/main_window.h"
#include "ui/platform.h"
#include "ui/press_button.h"
#include "ui/settings_window.h"

namespace kw {

namespace {

enum class On {
  Created,        // the window: all controls exist, the window is not shown yet
  TextChanged,    // a box: every change of its text, the user's and the system's
  LeftPressed,    // the left mouse button went down on the control
  DoubleClicked,  // a box: double-click
  ItemChosen,     // a combo box: an item chosen from its list, also the same one again
  Clicked,        // a button: clicked, a category also when it is already checked
};

struct EventArgs {
  const BoxChange* change = nullptr;  // TextChanged
  Text item;                          // ItemChosen: the chosen item's text
};

struct Binding {
  QWidget* control;  // null for the window itself
  On event;
  std::function<void(const EventArgs&)> action;
};

// Copies a box to the clipboard and tells the user how it went.
void CopyBox(MainView& view, bool seeds) {
  const bool ok = CopyToClipboard(seeds ? view.SeedText() : view.ResultText());
  if (ok) {
    view.ShowMessage(seeds ? Gbk("已经将 种子关键词结果 存放在剪切版中")
                           : Gbk("已经将 括展关键词结果 存放在剪切版中"),
                     Gbk("剪切关键词成功！"), Buttons::Ok);
    view.SetStatus(seeds ? Gbk("  当前状态： 剪切 种子关键词到剪切版 成功！")
                         : Gbk("  当前状态： 剪切 括展关键词到剪切版 成功！"));
  } else {
    view.ShowMessage(Gbk("没有剪切成功"), Gbk("没有剪切成功！"), Buttons::Ok);
    view.SetStatus(seeds ? Gbk("  当前状态： 剪切 种子键词到剪切版 失败！")
                         : Gbk("  当前状态： 剪切 括展关键词到剪切版 失败！"));
  }
}

}  // namespace

void MainWindow::BindEvents() {
  App& app = app_;
  MainView& view = view_;
  KeywordBox* seedBox = controls_.seedBox;      // 关键词编辑框
  KeywordBox* resultBox = controls_.resultBox;  // 一级结果框
  // Each row: the control (its object name in the comments of ViewControls and CreateControls),
  // the event, the action.
  std::vector<Binding> table = {
      {nullptr, On::Created,
       [this, &app](const EventArgs&) { StartUp(app, [this] { AttachTips(); }); }},
      // The window's destruction has no action: no web address is opened.
      {seedBox, On::TextChanged, [&app](const EventArgs& e) { SaveSeedText(app, *e.change); }},
      {resultBox, On::TextChanged, [&app](const EventArgs& e) { SaveResultText(app, *e.change); }},
      {seedBox, On::LeftPressed,
       [&view](const EventArgs&) {
         view.SetStatus(Gbk("  当前状态： 双击此处 即可复制 种子关键词的内容 ！"));
       }},
      {resultBox, On::LeftPressed,
       [&view](const EventArgs&) {
         view.SetStatus(
             Gbk("  当前状态： 双击此处、即可复制、已经抓取到的、这些括展关键词、的内容 ！"));
       }},
      {seedBox, On::DoubleClicked, [&view](const EventArgs&) { CopyBox(view, true); }},
      {resultBox, On::DoubleClicked, [&view](const EventArgs&) { CopyBox(view, false); }},
      {controls_.depth, On::ItemChosen,
       [&app](const EventArgs& e) { ChangeDepth(app, ToInt(e.item)); }},
      {controls_.delay, On::ItemChosen,
       [&app](const EventArgs& e) { ChangeDelay(app, ToInt(e.item)); }},
      {own_.crawl, On::Clicked, [this, &app](const EventArgs&) { StartCrawl(app, levelBuffers_); }},
      {own_.dedupe, On::Clicked, [&app](const EventArgs&) { StartDuplicateRemoval(app); }},
      {own_.refine, On::Clicked, [&app](const EventArgs&) { StartSeedRefinement(app); }},
      // The settings window opens as the button goes down; a click or a key does nothing.
      {own_.settings, On::LeftPressed,
       [this, &app](const EventArgs&) { OpenSettingsWindow(app, this); }},
  };
  for (int n = 1; n <= kCategories; ++n) {
    table.push_back({controls_.categories[n - 1], On::Clicked,
                     [&app, n](const EventArgs&) { SelectCategory(app, n); }});
  }

  const Binding* created = nullptr;
  for (const Binding& binding : table) {
    // An action of the user sees every append a worker made before it: what is queued is taken
    // first, so it lands where it would have landed before the action (the category it was
    // found for, the text a copy takes, the list a tool reads). A category whose files are being
    // read is shown first: the action applies to it (the crawl's seeds, the list a tool reads, the
    // category left by the next click).
    const auto& act = binding.action;
    auto action = binding.event == On::TextChanged
                      ? act
                      : std::function<void(const EventArgs&)>([this, act](const EventArgs& e) {
                          view_.windowThread().TakeQueued();
                          FinishCategoryRead(app_);
                          act(e);
                        });
    QWidget* control = binding.control;
    switch (binding.event) {
      case On::Created:
        created = &binding;
        break;
      case On::TextChanged:
        // The box's bytes change in its model, which raises the reaction.
        static_cast<KeywordBox*>(control)->model().SetReaction([action](const BoxChange& change) {
          action({&change, {}});
        });
        break;
      case On::LeftPressed:
        if (auto* box = qobject_cast<KeywordBox*>(control)) {
          connect(box, &KeywordBox::leftPressed, this, [action] { action({}); });
        } else {
          connect(static_cast<PressButton*>(control), &PressButton::leftPressed, this,
                  [action] { action({}); });
        }
        break;
      case On::DoubleClicked:
        connect(static_cast<KeywordBox*>(control), &KeywordBox::doubleClicked, this,
                [action] { action({}); });
        break;
      case On::ItemChosen: {
        auto* combo = static_cast<QComboBox*>(control);
        connect(combo, &QComboBox::activated, this, [combo, action](int index) {
          action({nullptr, EncodeFromBox(combo->itemText(index))});
        });
        break;
      }
      case On::Clicked:
        connect(static_cast<QAbstractButton*>(control), &QAbstractButton::clicked, this,
                [action] { action({}); });
        break;
    }
  }
  // From here on every event reaches its action; the created event comes first.
  if (created) created->action({});
}

}  // namespace kw
