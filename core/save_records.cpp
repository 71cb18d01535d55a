#include "core/save_records.h"

#include <algorithm>

#include "core/gbk.h"

namespace kw {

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
  lost_[run];
  return run;
}

void ResultSaves::Failed(const Text& file, uint64_t contentId) {
  std::lock_guard lock(mutex_);
  for (auto& [run, lost] : lost_) {
    const std::pair<Text, uint64_t> entry(file, contentId);
    if (std::find(lost.begin(), lost.end(), entry) == lost.end()) lost.push_back(entry);
  }
}

void ResultSaves::Stored(const Text& file, uint64_t contentId) {
  std::lock_guard lock(mutex_);
  const std::pair<Text, uint64_t> entry(file, contentId);
  for (auto& [run, lost] : lost_) std::erase(lost, entry);
}

std::vector<Text> ResultSaves::End(Run run) {
  std::lock_guard lock(mutex_);
  auto it = lost_.find(run);
  if (it == lost_.end()) return {};
  std::vector<Text> files;
  for (const auto& [file, contentId] : it->second)
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  lost_.erase(it);
  return files;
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
  return UnsavedResultsNote(records_.End(run_));
}

}  // namespace kw
