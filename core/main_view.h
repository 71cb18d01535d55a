// The operations through which the logic reads and changes the main window. The logic is written
// against this interface alone, so it builds and runs without a window.
//
// Every operation may be called from the window's thread and from any worker thread. Each takes
// effect whole, on the window's thread, change reactions included; the operations of one thread
// take effect in the order that thread made them, and those of different threads interleave
// whole, never torn. A call made on the window's thread takes its effect before it returns, and
// so does a worker's call, with one exception: a worker's AppendResultText may return before the
// window has taken it (appends queue up in their order). Every later call of that worker waits
// until its earlier appends have taken effect, so whatever the worker reads or sets next comes
// after them, and a read sees them all. Appends that follow each other may take effect together,
// as one append raising one change reaction. The file a reaction saves equals the box whenever
// the window's thread and the saver are idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "text/text.h"

namespace kw {

enum class Buttons { Ok, YesNoCancel };
enum class Answer { Ok, Yes, No, Cancel };

// What one change of a box did, handed to the box's change reaction. An append names the bytes
// added at the end, so the reaction can extend the box's file instead of rewriting it; any other
// change (a user edit, a whole-text set) is a replacement.
class BoxContent;

struct BoxChange {
  enum class Kind { Replaced, Appended };
  Kind kind = Kind::Replaced;
  std::string_view appended;  // the added bytes; valid during the reaction only
  size_t sizeAfter = 0;       // the box's length in bytes after the change
  // The bytes the box holds after the change, for a save made later or on another thread, and how
  // many changes made them (BoxContent::Take tells what a later save writes).
  std::shared_ptr<BoxContent> content;
  uint64_t version = 0;
};

// Bound to a box's text-changed event; runs on the window's thread.
using ChangeReaction = std::function<void(const BoxChange&)>;

class MainView {
 public:
  virtual ~MainView() = default;

  virtual Text SeedText() = 0;
  // Replaces the seed box's text, then raises its change reaction once.
  virtual void SetSeedText(Text text) = 0;
  virtual Text ResultText() = 0;
  // Replaces the result box's text, then raises its change reaction once (also for equal text).
  virtual void SetResultText(Text text) = 0;
  // Adds the text at the end of the result box, then raises its change reaction once (or once
  // together with appends queued right before or after it, see above).
  virtual void AppendResultText(const Text& text) = 0;
  virtual void SetStatus(const Text& text) = 0;
  virtual void AppendStatus(const Text& text) = 0;
  virtual void SetDepthText(const Text& text) = 0;
  virtual void SetDelayText(const Text& text) = 0;
  // n from 1 to 20.
  virtual void SetCategoryCaption(int n, const Text& text) = 0;
  // A modal message box; returns when the user has closed it. From a worker it blocks only
  // that worker.
  virtual Answer ShowMessage(const Text& text, const Text& title, Buttons buttons) = 0;
};

}  // namespace kw
