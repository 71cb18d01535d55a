// Fills a new document for a box's widget on a thread beside the window's, so that a long text
// goes into the widget without the window waiting for the memory it takes.
//
// Forty megabytes put into the widget on the window's thread cost one moment of 35-40 ms that
// nothing can split: the widget's buffer is made large enough for the whole text at once, and the
// fresh memory is filled with zeros page by page (growing the buffer piece by piece instead copies
// the text again and again, each copy a moment as long). The widget offers a loader for this
// (SCI_CREATELOADER): a document that is not shown yet and takes its text on another thread, and
// then becomes a document the widget can show.
//
// The window's thread decodes the text, a piece per event as before, and hands each piece over;
// the loader's thread gathers them and adds them to the document (the room, the copy, the line
// index) once it is told that nothing more is coming for now. Once every piece is in, the window's
// thread shows the document in one step, which costs about a hundredth of a microsecond a line
// (20-25 ms for two million lines).
#pragma once

#include <QByteArray>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>

namespace kw {

class BoxLoader {
 public:
  // Takes a loader the widget made (the result of SCI_CREATELOADER, not 0) and starts the thread
  // that fills it; nullptr, with the loader let go, when no thread could be started.
  static std::unique_ptr<BoxLoader> Start(void* loader);
  // Abandons a document that was not taken and waits for the thread.
  ~BoxLoader();
  BoxLoader(const BoxLoader&) = delete;
  BoxLoader& operator=(const BoxLoader&) = delete;

  // Window's thread: more of the text (UTF-8), after everything given before.
  void Add(QByteArray utf8);
  // Whether everything given is in the document (or the filling failed). Asking tells the thread
  // that no more is coming for now: it adds what it holds without waiting for more.
  bool Caught();
  // Waits until everything given is in, ends the thread and hands over the document, which the
  // caller attaches to the widget (SCI_SETDOCPOINTER) and then releases (SCI_RELEASEDOCUMENT).
  // nullptr when the filling failed (no memory); the loader is then let go.
  void* Take();
  // The document is not wanted: the thread stops, lets it go and ends on its own.
  void Abandon();
  // Whether the thread has ended.
  bool Ended() const;

  // The thread gathers the pieces and adds them only once it is told that no more are coming for
  // now (Caught, Take): the document's buffer is then made once, just large enough for the whole
  // text. Added piece by piece, the buffer would grow again and again by a sixth, and each time the
  // buffer it leaves, the new one and the gathered pieces would be resident at once (for two
  // million lines about 2.4 times the text's size, and the buffer kept a third larger than the
  // text); gathered, the peak is the text twice, then once. The gathering grows without copying
  // (a long block is moved, not copied, when it grows), and only what it holds is resident.
  static constexpr size_t kLeastBatch = size_t{1} << 20;

 private:
  struct State;
  explicit BoxLoader(std::unique_ptr<State> state);
  static void Fill(State& state);

  std::unique_ptr<State> state_;  // the thread works on it until it is joined
  std::thread thread_;
  bool taken_ = false;
};

}  // namespace kw
