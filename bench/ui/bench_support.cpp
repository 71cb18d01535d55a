/*
 * Holds the helpers that the window benchmark's parent process and its children share. A child
 * times itself with Since, reads PeakMb, and uses Serve to spin a local event loop on a 1 ms
 * precise timer until its condition holds. It then prints "name value" lines, which RunChild in
 * the parent reads into a map.
 */
#include "bench/ui/bench_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <system_error>

namespace kw::bench {

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // With an even count this takes the upper middle value: {1,2,3,4} gives 3.
  return values[values.size() / 2];
}

double PeakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // VmHWM is given in kB, as in "VmHWM:   20480 kB"; stod skips the spaces and stops at " kB",
    // so this gives 20480 / 1024 = 20 MB.
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

long long FileSize(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<long long>(size);
}

double Serve(const std::function<bool()>& done, double timeoutS, double* longestGapMs,
             const std::function<void()>& act) {
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  const auto start = Clock::now();
  auto last = start;
  // Each tick measures the time since the previous one, so work that blocks the loop shows up as
  // one long gap.
  auto check = [&] {
    const auto now = Clock::now();
    if (longestGapMs) {
      *longestGapMs =
          std::max(*longestGapMs, std::chrono::duration<double>(now - last).count() * 1e3);
    }
    last = now;
    if ((done && done()) || Since(start) >= timeoutS) loop.quit();
  };
  QObject::connect(&tick, &QTimer::timeout, &loop, check);
  tick.start(1);
  // act runs after the timer starts, so its duration counts in both the time and the gap.
  if (act) act();
  if (done && done()) {
    // done already holds after act, so the loop is never entered; this single check still records
    // the gap act caused.
    check();
    return Since(start);
  }
  loop.exec();
  return Since(start);
}

PaintSeen::PaintSeen(QWidget* widget) {
  widget->installEventFilter(this);
}

bool PaintSeen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint) seen_ = true;
  return QObject::eventFilter(watched, event);
}

std::map<std::string, double> RunChild(const QStringList& arguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), arguments);
  child.waitForFinished(-1);
  std::map<std::string, double> figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    // Lines without exactly two space-separated parts are skipped.
    if (parts.size() == 2) figures[parts[0].toStdString()] = parts[1].toDouble();
  }
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) figures["failed"] = 1;
  return figures;
}

}  // namespace kw::bench
