/*
 * Keeps, for each open run, the (file, content) pairs whose saves failed, and drops a pair once a
 * whole write of that content, or of a content a load carried on from it, succeeds. Loaded builds
 * those carried-on chains per file, Stored reads them, and End turns a run's remaining pairs into
 * file names. RunSaves begins a run when built and ends it once, through End after waiting for the
 * saver or through EndNow.
 */
#include "files/save_records.h"

#include <algorithm>

#include "text/gbk.h"

namespace kw {

Text DataFileName(const Text& path) {
  const size_t slash = path.find_last_of("\\/");
  return "data\\" + (slash == Text::npos ? path : path.substr(slash + 1));
}

Text UnsavedResultsNote(const std::vector<Text>& files) {
  if (files.empty()) return {};
  Text names;
  // Names are joined with " 和 " between them: {a, b} gives "a 和 b".
  for (const Text& file : files) names += (names.empty() ? "" : Gbk(" 和 ")) + file;
  return Gbk(" 结果没有全部保存：写入 ") + names + Gbk(" 失败！");
}

ResultSaves::Run ResultSaves::Begin() {
  std::lock_guard lock(mutex_);
  const Run run = next_++;
  // operator[] makes the run's empty record, so that Failed reaches this run even before its first
  // failure.
  runs_[run];
  return run;
}

void ResultSaves::Failed(const Text& file, uint64_t contentId) {
  std::lock_guard lock(mutex_);
  const std::pair<Text, uint64_t> entry(file, contentId);
  for (auto& [run, record] : runs_) {
    // Every open run records the failure, because a save is not tied to one run.
    record.anyFailed = true;
    if (std::find(record.lost.begin(), record.lost.end(), entry) == record.lost.end())
      record.lost.push_back(entry);
  }
}

void ResultSaves::Stored(const Text& file, uint64_t contentId) {
  std::lock_guard lock(mutex_);
  // The stored content, and the contents whose bytes it carries on.
  std::vector<uint64_t> mended{contentId};
  auto chain = carried_.find(file);
  if (chain != carried_.end()) {
    auto at = std::find(chain->second.begin(), chain->second.end(), contentId);
    // Chain {3, 5, 8}: Stored(8) mends 3, 5 and 8; Stored(5) mends only 3 and 5, since 8 may hold
    // lines that 5 lacks.
    if (at != chain->second.end()) mended.assign(chain->second.begin(), at + 1);
  }
  for (auto& [run, record] : runs_) {
    std::erase_if(record.lost, [&](const std::pair<Text, uint64_t>& lost) {
      return lost.first == file &&
             std::find(mended.begin(), mended.end(), lost.second) != mended.end();
    });
  }
}

void ResultSaves::Loaded(const Text& file, uint64_t from, uint64_t to) {
  std::lock_guard lock(mutex_);
  if (from == 0) {
    // Every save of the contents before has been made: what they failed to bring is in no box.
    carried_.erase(file);
    return;
  }
  std::vector<uint64_t>& chain = carried_[file];
  auto at = std::find(chain.begin(), chain.end(), from);
  // An unknown `from` starts a new chain; a known one drops what followed it: {3, 5, 8} with
  // Loaded(5, 9) gives {3, 5, 9}.
  if (at == chain.end()) {
    chain.assign({from});
  } else {
    chain.erase(at + 1, chain.end());
  }
  chain.push_back(to);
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
    // EndNow checks again under the lock, since another thread may end the run during the wait.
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
