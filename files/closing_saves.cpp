/*
 * Runs the tool's last saves as it ends. The constructor takes retries away from the saver's own
 * timing, and Done is then asked repeatedly: it waits for the saver to go idle and calls RetryNow
 * on failed saves until they succeed or retryFor_ has passed since the first failure was seen.
 * KeepTheRest then takes the remaining failures and writes each one's bytes aside through
 * KeepAside. KeptAsideMessage joins those files and the other programs' kept versions into one
 * OK-only message.
 */
#include "files/closing_saves.h"

#include <string>

#include "files/file_names.h"
#include "files/file_system.h"
#include "files/kept_aside.h"
#include "files/save_records.h"
#include "files/text_file.h"
#include "text/gbk.h"

namespace kw {

ClosingSaves::ClosingSaves(Saver& saver, std::chrono::milliseconds retryFor)
    : saver_(saver), retryFor_(retryFor) {
  // After this, failed saves are retried only when Done calls RetryNow.
  saver_.RetryOnlyWhenAsked();
  // The versions taken here are dropped, so KeepTheRest names only those kept after the close
  // began.
  saver_.TakeOthersKept();  // told on the status line already
}

bool ClosingSaves::Done() {
  if (!saver_.Idle()) return false;
  if (saver_.Failed().empty()) return true;
  const auto now = std::chrono::steady_clock::now();
  // Set once and never cleared, so the window counts from the first failure Done saw, even across
  // later retries.
  if (!firstFailed_) firstFailed_ = now;
  // For example, with the default 3000 ms and a retry every 250 ms, the saver is asked about 12
  // times before Done gives up and returns true.
  if (now - *firstFailed_ >= retryFor_) return true;
  if (!lastRetry_ || now - *lastRetry_ >= kRetryEvery) {
    lastRetry_ = now;
    saver_.RetryNow();
  }
  return false;
}

std::optional<PlainMessage> ClosingSaves::KeepTheRest(
    std::time_t now, const std::function<bool(const Text& path)>& givenUp) {
  std::vector<Saver::Unsaved> unsaved = saver_.TakeFailed();
  // Given-up files are dropped before anything is written aside, so they get no copy and no line
  // in the message.
  if (givenUp)
    std::erase_if(unsaved, [&](const Saver::Unsaved& file) { return givenUp(file.path); });
  const std::vector<Saver::OtherKept> others = saver_.TakeOthersKept();
  if (unsaved.empty() && others.empty()) return std::nullopt;
  return KeptAsideMessage(KeepAside(unsaved, now), others);
}

std::vector<KeptAside> KeepAside(const std::vector<Saver::Unsaved>& unsaved, std::time_t now) {
  std::vector<KeptAside> kept;
  for (const Saver::Unsaved& file : unsaved) {
    KeptAside aside{DataFileName(file.path), {}};
    // A save with no bytes is still placed aside, as an empty file.
    const Text bytes = file.bytes ? *file.bytes : Text();
    const auto copy = PlaceAside(NativePath(file.path), "未保存", now,
                                 [&bytes](const std::string& path, bool privately) {
                                   return WriteNewFile(path, bytes, privately);
                                 });
    // When PlaceAside yields nothing, copy stays empty and the message says the changes were lost.
    if (copy) aside.copy = *copy;
    kept.push_back(std::move(aside));
  }
  return kept;
}

PlainMessage KeptAsideMessage(const std::vector<KeptAside>& kept,
                              const std::vector<Saver::OtherKept>& others) {
  Text text;
  for (const Saver::OtherKept& other : others) {
    if (!text.empty()) text += "\r\n\r\n";
    text += DataFileName(other.path) + Gbk(" 被其他程序改过，改过的版本另存为：\r\n") + other.copy;
  }
  for (const KeptAside& aside : kept) {
    if (!text.empty()) text += "\r\n\r\n";
    if (aside.copy.empty()) {
      text += aside.file + Gbk(" 无法写入，最后的修改也无法另存，没有保存下来！");
    } else {
      text += aside.file + Gbk(" 无法写入，最后的修改另存为：\r\n") + aside.copy;
    }
  }
  // With nothing of the user's kept aside, the title speaks only of other programs' versions.
  const Text title = kept.empty() ? Gbk("其他程序的修改已另存！") : Gbk("修改没有保存到原文件！");
  return {text, title};
}

}  // namespace kw
