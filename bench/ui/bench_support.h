// What the parts of the window benchmark share: clocks, the process's peak memory, serving the
// event loop until something holds while timing its longest gap, and the children the benchmark
// starts of itself (each in a process of its own, so that its start-up and peak memory are its
// own).
#pragma once

#include <QObject>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace kw::bench {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start);
double Median(std::vector<double> values);
// The process's peak resident memory so far, in MB.
double PeakMb();
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The size of the file at path, or -1 when there is none.
long long FileSize(const std::filesystem::path& path);

// Serves the event loop until done() holds (checked every millisecond) or timeoutS seconds have
// passed; the seconds it served. The longest time the loop did not come round meanwhile, in ms,
// goes to *longestGapMs (raised, never lowered). done() may be empty: then it serves timeoutS.
// act, when given, runs first, inside the time and the gaps served.
double Serve(const std::function<bool()>& done, double timeoutS, double* longestGapMs = nullptr,
             const std::function<void()>& act = {});

// Notes the first paint that reaches a widget (a viewport) after it is installed.
class PaintSeen : public QObject {
 public:
  explicit PaintSeen(QWidget* widget);
  bool seen() const { return seen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool seen_ = false;
};

// Starts this program again with arguments; the "name value" lines it printed.
std::map<std::string, double> RunChild(const QStringList& arguments);

// The children. Each prints "name value" lines on its standard output.
// A bare QsciScintilla (UTF-8) or QPlainTextEdit given the file's text, decoded from GBK
// beforehand, and shown until its first paint: startup_s, peak_mb.
int BareScintillaChild(int argc, char** argv, const char* file);
int BarePlainTextChild(int argc, char** argv, const char* file);
// The tool in the folder dir, whose categories 1 and 2 hold the same result file: start-up,
// keystrokes, a crawl appending, a category switch, duplicate removal and refinement; or the
// start-up and one plain whole write when the first key would come.
enum class ToolRun { kFull, kFirstWrite };
int ToolChild(int argc, char** argv, const char* dir, ToolRun what);

}  // namespace kw::bench
