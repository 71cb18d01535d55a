/*
 * Records, for each open run, the result files whose saves failed, and turns what remains into a
 * status note. Failed marks every open run, and a later Stored for the same file and content id
 * clears the entry again. End returns each still-lost file name once and drops the run.
 * RunSaves::End first waits until the saver has made everything queued before it, and a run's end
 * reports only once.
 */
#include "core/save_records.h"

#include <algorithm>

#include "core/gbk.h"

namespace kw {

// "C:/x/list.txt" gives "data\list.txt"; a path without a separator is kept whole.
Text DataFileName(const Text& path) {
  const size_t slash = path.find_last_of("\\/");
  return "data\\" + (slash == Text::npos ? path : path.substr(slash + 1));
}

Text UnsavedResultsNote(const std::vector<Text>& files) {
  if (files.empty()) return {};
  Text names;
  for (const Text& file : files) names += (names.empty() ? "" : Gbk(" 和 ")) + file;
  return Gbk(" 结果没有全部保存：写入 ") + names + Gbk(" 失败！");
}

ResultSaves::Run ResultSaves::Begin() {
  std::lock_guard lock(mutex_);
  const Run run = next_++;
  runs_[run];
  return run;
}

// anyFailed stays set even after a later Stored clears the entry.
void ResultSaves::Failed(const Text& file, uint64_t contentId) {
  std::lock_guard lock(mutex_);
  const std::pair<Text, uint64_t> entry(file, contentId);
  for (auto& [run, record] : runs_) {
    record.anyFailed = true;
    if (std::find(record.lost.begin(), record.lost.end(), entry) == record.lost.end())
      record.lost.push_back(entry);
  }
}

void ResultSaves::Stored(const Text& file, uint64_t contentId) {
  std::lock_guard lock(mutex_);
  const std::pair<Text, uint64_t> entry(file, contentId);
  for (auto& [run, record] : runs_) std::erase(record.lost, entry);
}

ResultSaves::Ended ResultSaves::End(Run run) {
  std::lock_guard lock(mutex_);
  auto it = runs_.find(run);
  if (it == runs_.end()) return {};
  Ended ended;
  ended.anyFailed = it->second.anyFailed;
  for (const auto& [file, contentId] : it->second.lost) {
    if (std::find(ended.unsaved.begin(), ended.unsaved.end(), file) == ended.unsaved.end())
      ended.unsaved.push_back(file);
  }
  runs_.erase(it);
  return ended;
}

Text RunSaves::End() {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return {};
  }
  saver_.Wait();
  return EndNow();
}

Text RunSaves::EndNow() {
  std::lock_guard lock(mutex_);
  if (ended_) return {};
  ended_ = true;
  const ResultSaves::Ended ended = records_.End(run_);
  anyFailed_ = ended.anyFailed;
  return UnsavedResultsNote(ended.unsaved);
}

}  // namespace kw
