// MainView on the real window. Every operation goes through WindowThread: from the window's thread
// directly; from a worker it is carried out on the window's thread, the worker waiting for it,
// except an append to the result box, which the worker queues and goes on.
#pragma once

#include <array>
#include <functional>

#include "core/box_model.h"
#include "core/main_view.h"
#include "ui/window_thread.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace kw {

class KeywordBox;

// The controls of the main window that the logic reaches.
struct ViewControls {
  KeywordBox* seedBox = nullptr;
  KeywordBox* resultBox = nullptr;
  QLineEdit* status = nullptr;
  QComboBox* depth = nullptr;
  QComboBox* delay = nullptr;
  std::array<QRadioButton*, 20> categories{};
};

class QtMainView : public MainView {
 public:
  // Created on the window's thread, before the window; the window attaches its controls.
  QtMainView() = default;
  void Attach(const ViewControls& controls);
  WindowThread& windowThread() { return thread_; }
  // Asked with the bytes of every append before they reach the result box: true when it took them
  // (held back to be appended later).
  void SetAppendHold(std::function<bool(const Text&)> hold) { hold_ = std::move(hold); }
  // The bytes of the two boxes; the window's boxes show them. Window's thread only.
  BoxModel& seedModel() { return seedModel_; }
  BoxModel& resultModel() { return resultModel_; }

  Text SeedText() override;
  void SetSeedText(Text text) override;
  Text ResultText() override;
  void SetResultText(Text text) override;
  void AppendResultText(const Text& text) override;
  void SetStatus(const Text& text) override;
  void AppendStatus(const Text& text) override;
  void SetDepthText(const Text& text) override;
  void SetDelayText(const Text& text) override;
  void SetCategoryCaption(int n, const Text& text) override;
  // On the window's thread: a modal box. From a worker: a box that leaves the windows usable;
  // only the worker waits until it is closed.
  Answer ShowMessage(const Text& text, const Text& title, Buttons buttons) override;

  // On the window's thread, once the window has closed and the tool ends: a worker's message is
  // answered at once without a box, and appends no longer reach the widget (the box's bytes and
  // file still take them: the result box is no longer the model's display).
  void WindowClosed();

 private:
  bool closed_ = false;  // window's thread only
  std::function<bool(const Text&)> hold_;
  WindowThread thread_;
  BoxModel seedModel_;
  BoxModel resultModel_;
  ViewControls controls_;
};

}  // namespace kw
