#include "core/closing_saves.h"

#include <cerrno>
#include <string>

#include "core/crawl_record.h"
#include "core/file_system.h"
#include "core/gbk.h"
#include "core/save_records.h"
#include "core/text_file.h"

namespace kw {

namespace {

// What a kept-aside file's name adds to its file's name: ".未保存-20261213-153000.txt", and a
// number before ".txt" when that name is taken. UTF-8, as native names take it on both systems.
std::string Ending(std::time_t now, int attempt) {
  char stamp[32] = {};
  const std::tm* local = std::localtime(&now);
  std::string ending = "." + std::string("未保存");
  if (local && std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local) > 0)
    ending += "-" + std::string(stamp);
  if (attempt > 1) ending += "-" + std::to_string(attempt);
  return ending + ".txt";
}

// Writes bytes to a new file named for `name` in folder (native, no closing separator): the
// ending of the name written, or nothing when no new file could be made there.
std::optional<std::string> WriteIn(const std::string& folder, const std::string& name,
                                   const Text& bytes, std::time_t now) {
  constexpr int kAttempts = 100;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const std::string ending = Ending(now, attempt);
    if (WriteNewFile(folder + "/" + name + ending, bytes)) return ending;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

ClosingSaves::ClosingSaves(Saver& saver, std::chrono::milliseconds retryFor)
    : saver_(saver), retryFor_(retryFor) {
  saver_.RetryOnlyWhenAsked();
}

bool ClosingSaves::Done() {
  if (!saver_.Idle()) return false;
  if (saver_.Failed().empty()) return true;
  const auto now = std::chrono::steady_clock::now();
  if (!firstFailed_) firstFailed_ = now;
  if (now - *firstFailed_ >= retryFor_) return true;
  if (!lastRetry_ || now - *lastRetry_ >= kRetryEvery) {
    lastRetry_ = now;
    saver_.RetryNow();
  }
  return false;
}

std::optional<MessageText> ClosingSaves::KeepTheRest(std::time_t now) {
  std::vector<Saver::Unsaved> unsaved = saver_.TakeFailed();
  // A crawl's record that could not be written is the tool's own: it is given up without a word
  // (the next start finds the record behind the result file and starts that crawl afresh).
  std::erase_if(unsaved, [](const Saver::Unsaved& file) { return IsCrawlRecord(file.path); });
  if (unsaved.empty()) return std::nullopt;
  return KeptAsideMessage(KeepAside(unsaved, now));
}

std::vector<KeptAside> KeepAside(const std::vector<Saver::Unsaved>& unsaved, std::time_t now) {
  std::vector<KeptAside> kept;
  for (const Saver::Unsaved& file : unsaved) {
    KeptAside aside{DataFileName(file.path), {}};
    const Text bytes = file.bytes ? *file.bytes : Text();
    const std::string native = NativePath(file.path);
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash);
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (const auto ending = WriteIn(folder, name, bytes, now)) {
      aside.copy = aside.file + Gbk(*ending);
    } else {
      for (const std::string& fallback : sys::FallbackFolders()) {
        if (const auto ending = WriteIn(fallback, name, bytes, now)) {
          aside.copy = sys::ShownPath(fallback + "/" + name + *ending);
          break;
        }
      }
    }
    kept.push_back(std::move(aside));
  }
  return kept;
}

MessageText KeptAsideMessage(const std::vector<KeptAside>& kept) {
  Text text;
  for (const KeptAside& aside : kept) {
    if (!text.empty()) text += "\r\n\r\n";
    if (aside.copy.empty()) {
      text += aside.file + Gbk(" 无法写入，最后的修改也无法另存，没有保存下来！");
    } else {
      text += aside.file + Gbk(" 无法写入，最后的修改另存为：\r\n") + aside.copy;
    }
  }
  return {text, Gbk("修改没有保存到原文件！"), Buttons::Ok};
}

}  // namespace kw
