#include "ui/main_window.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <functional>
#include <limits>

#include "core/categories.h"
#include "files/file_system.h"
#include "files/text_file.h"
#include "text/gbk.h"
#include "ui/keyword_box.h"
#include "ui/platform.h"
#include "ui/press_button.h"

namespace kw {

namespace {

const QColor kGreyText(96, 96, 96);
const QColor kHelpText(46, 117, 143);
const QColor kStatusText(128, 128, 128);

// The controls need this much of the client area, whatever the frame takes.
const QSize kMinClient(596, 467);

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

template <typename T>
T* Place(T* control, const char* name, int x, int y, int w, int h) {
  control->setObjectName(Utf8(name));
  control->setGeometry(x, y, w, h);
  return control;
}

void SetTextColour(QWidget* control, const QColor& colour) {
  QPalette look = control->palette();
  look.setColor(QPalette::WindowText, colour);
  look.setColor(QPalette::ButtonText, colour);
  look.setColor(QPalette::Text, colour);
  control->setPalette(look);
}

QLabel* Label(QWidget* parent, const char* text, const QColor& colour) {
  auto* label = new QLabel(Utf8(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(false);
  SetTextColour(label, colour);
  return label;
}

QComboBox* Combo(QWidget* parent, int first, int step, int count) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setCompleter(nullptr);
  for (int i = 0; i < count; ++i) combo->addItem(QString::number(first + i * step));
  combo->setMaxVisibleItems(count);
  combo->setCurrentIndex(-1);
  combo->setEditText(QString());
  // Only a choice from the list changes anything: what is typed into the field stays there.
  QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
  QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
  return combo;
}

// The five links of the help group; each names what it opens.
const char* const kLinks =
    "<a href='data'>数据文件夹</a>&nbsp;&nbsp;<a href='settings'>配置文件</a>&nbsp;&nbsp;"
    "<a href='seeds'>当前种子文件</a>&nbsp;&nbsp;<a href='results'>当前结果文件</a>&nbsp;&nbsp;"
    "<a href='guide'>使用说明</a>";

QString LocalPath(const Text& path) {
  const std::string native = NativePath(path);
  return QDir::current().absoluteFilePath(sys::kNativePathsAreUtf8
                                              ? QString::fromStdString(native)
                                              : QFile::decodeName(native.c_str()));
}

}  // namespace

MainWindow::MainWindow(App& app, QtMainView& view) : app_(app), view_(view) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(Utf8(" 览川 相关关键词多层抓取 工具 -- 墨栎 V1.3"));
  SetTipDuration(this, kTipDurationMs);
  CreateControls();
  FitAndCentre(this, QSize(kOuterWidth, kOuterHeight), kMinClient);
  view_.Attach(controls_);
  // A category's files are read beside the window's thread and shown on it; until then what is
  // appended to the result box waits, and any input or action of the user first shows them.
  app_.onWindowThread = [&view = view_](const std::function<void()>& fn) {
    view.windowThread().Run(fn);
  };
  view_.SetAppendHold([this](const Text& bytes) { return HoldWhileReading(app_, bytes); });
  // The saver makes its room for a category's longest box once the boxes show all their text.
  app_.boxesShowing = [this] {
    return controls_.seedBox->HasPending() || controls_.resultBox->HasPending();
  };
  for (KeywordBox* box : {controls_.seedBox, controls_.resultBox}) {
    box->SetBeforeInput([this] { FinishCategoryRead(app_); });
    connect(box, &KeywordBox::allShown, this, [this] {
      if (!app_.boxesShowing()) BoxesShown(app_);
    });
  }
  // Esc closes the window wherever the focus is.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  BindEvents();
}

void MainWindow::CreateControls() {
  // Group boxes first: they are frames that the controls inside them are drawn over.
  auto* seedGroup =
      Place(new QGroupBox(Utf8("输入核心 种子关键词"), this), "分组框1", 2, 6, 208, 350);
  auto* resultGroup =
      Place(new QGroupBox(Utf8("括展关键词 抓取结果"), this), "分组框2", 368, 6, 224, 440);
  auto* settingsGroup = Place(new QGroupBox(Utf8("相关设制项"), this), "分组框3", 214, 6, 150, 350);
  auto* helpGroup = Place(new QGroupBox(Utf8("说明"), this), "分组框4", 2, 359, 362, 85);
  (void)seedGroup, (void)resultGroup, (void)settingsGroup, (void)helpGroup;

  controls_.seedBox =
      Place(new KeywordBox(view_.seedModel(), this), "关键词编辑框", 5, 22, 202, 331);
  controls_.resultBox =
      Place(new KeywordBox(view_.resultModel(), this), "一级结果框", 371, 22, 218, 421);

  own_.depthLabel = Place(Label(this, "抓取深度层次(?)", kGreyText), "层次标签", 218, 29, 88, 20);
  controls_.depth = Place(Combo(this, 1, 1, 15), "层次组合框", 312, 29, 49, 20);
  own_.delayLabel = Place(Label(this, "抓取延时(?)", kGreyText), "延时标签", 218, 52, 88, 20);
  controls_.delay = Place(Combo(this, 1000, 1000, 9), "延时组合框", 312, 52, 49, 20);
  // The open depth list shows all 15 items, at least 160 pixels high.
  controls_.depth->view()->setMinimumHeight(160);
  for (QComboBox* combo : {controls_.depth, controls_.delay}) {
    combo->installEventFilter(this);
    combo->lineEdit()->installEventFilter(this);
  }

  // Two columns of ten, odd numbers on the left; one exclusive group.
  for (int k = 1; k <= 10; ++k) {
    for (int column = 0; column < 2; ++column) {
      const int n = 2 * k - 1 + column;
      const QByteArray name = QStringLiteral("分类%1").arg(n).toUtf8();
      auto* radio = Place(new QRadioButton(QString::fromUtf8(name), this), name.constData(),
                          column == 0 ? 218 : 290, 65 + 20 * k, 68, 18);
      radio->setAutoExclusive(true);
      SetTextColour(radio, kGreyText);
      controls_.categories[n - 1] = radio;
    }
  }
  controls_.categories[0]->setChecked(true);

  own_.settings = Place(new PressButton(Utf8("软件配置"), this), "软件配置", 218, 295, 68, 24);
  own_.refine = Place(new QPushButton(Utf8("结果提纯"), this), "结果提纯", 292, 295, 68, 24);
  own_.dedupe = Place(new QPushButton(Utf8("去除重复"), this), "去除重复", 218, 326, 68, 24);
  own_.crawl = Place(new QPushButton(Utf8("开始抓取"), this), "开始抓取", 292, 326, 68, 24);
  own_.dedupe->setFont(SongFont());
  own_.crawl->setFont(SongFont());
  for (auto* button : findChildren<QPushButton*>()) button->setAutoDefault(false);

  Place(Label(this, "配置好分类，输入核心种子关键词，设置抓取层数，抓取延时！", kHelpText), "标签1",
        10, 371, 346, 16);
  Place(Label(this, "点击开始抓取，然后，你就可以把软件最小化放在一边了！", kHelpText), "标签2", 10,
        388, 346, 16);
  Place(Label(this, "如果层数很深，可能会抓取上万，等到工作完成，会提醒你的！", kHelpText), "标签3",
        10, 405, 346, 16);
  auto* links = own_.links =
      Place(new QLabel(Utf8(kLinks), this), "简单超文本框", 10, 424, 346, 16);
  links->setTextFormat(Qt::RichText);
  links->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  links->setFocusPolicy(Qt::StrongFocus);
  connect(links, &QLabel::linkActivated, this, &MainWindow::OpenLink);

  controls_.status = Place(new QLineEdit(Utf8("当前状态： "), this), "当前状态", -2, 449, 598, 18);
  controls_.status->setMaxLength(std::numeric_limits<int>::max());
  controls_.status->setCursorPosition(0);
  controls_.status->setTextMargins(2, 0, 2, 0);
  QPalette statusLook = controls_.status->palette();
  statusLook.setColor(QPalette::Text, kStatusText);
  statusLook.setColor(QPalette::Base, statusLook.color(QPalette::Window));
  controls_.status->setPalette(statusLook);
  controls_.status->setFrame(true);

  // Focus order: boxes, combos, categories, buttons, links, in reading order.
  QWidget* order[] = {controls_.seedBox,
                      controls_.depth,
                      controls_.delay,
                      controls_.categories[0],
                      own_.settings,
                      own_.refine,
                      own_.dedupe,
                      own_.crawl,
                      links,
                      controls_.resultBox,
                      controls_.status};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void MainWindow::AttachTips() {
  const std::pair<QWidget*, const char*> tips[] = {
      {own_.depthLabel, "一般情况下选择1-2层即可抓取很多了！"},
      {own_.delayLabel,
       "这是和览川官方系统网站的 链接延时设置\r\n\r\n1000=1秒，一般的网速 2-5秒比较合适！"},
      {own_.settings, "此功能用于设制二十项关键词分类的名称等！"},
      {own_.refine, "分析抓取到的结果\r\n\r\n未包含种子关键词的将被过虑删除！"},
      {own_.dedupe, "分析抓取到的结果，过虑重复的括展关键词！"},
      {own_.crawl, "开始按照预设的种子进行抓取工作"},
      {controls_.seedBox, "在此录入种子关键词\r\n\r\n一行一个！"},
      {controls_.resultBox, "鼠标左键双击，即可复制内容！"},
      {own_.links, "点击下载更多实用软件！"},
  };
  for (const auto& [control, text] : tips) AttachTip(this, control, Gbk(text));
}

void MainWindow::OpenLink(const QString& link) {
  FinishCategoryRead(app_);  // the files named are those of the category shown
  QString path;
  if (link == QLatin1String("data")) {
    path = QDir::current().absoluteFilePath(QStringLiteral("data"));
  } else if (link == QLatin1String("settings")) {
    path = LocalPath(app_.state.settingsPath);
  } else if (link == QLatin1String("seeds")) {
    path = LocalPath(app_.state.seedPath);
  } else if (link == QLatin1String("results")) {
    path = LocalPath(app_.state.resultPath);
  } else if (link == QLatin1String("guide")) {
    // The user guide shipped beside the executable, a text file: Notepad opens it on Windows.
    path = QDir::current().absoluteFilePath(QString::fromUtf8("使用说明.txt"));
  }
  if (!path.isEmpty()) OpenInBrowser(QUrl::fromLocalFile(path));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // No question, no veto, and no web address is opened on the way out. A category whose files are
  // still being read is not shown: its files are left as they are.
  DropCategoryRead(app_);
  event->accept();
  emit closed();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;  // shown again after being minimized: it stays where the user put it
  placed_ = true;
  FitAndCentreOnShow(this, QSize(kOuterWidth, kOuterHeight), kMinClient);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The combo fields: Enter in the field chooses nothing, and the wheel doesn't flip the depth
  // or the delay by accident.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QLineEdit*>(watched)) {
      return true;
    }
  }
  if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched)) return true;
  return QWidget::eventFilter(watched, event);
}

}  // namespace kw
