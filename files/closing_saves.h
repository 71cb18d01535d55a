// The saves at the close of the tool: a file whose last save failed is tried again for a moment;
// what still can't be saved then is written beside its file as a new file whose name says what it
// is (jg-1.txt.未保存-20261213-153000.txt), or where a new file can't go beside it, into the user's
// home or temporary folder, and a message names both files before the tool ends. Nothing the boxes
// held is lost without a word. The message also names the versions another program saved that the
// close's last tries kept beside their files before saving over them.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "files/saver.h"
#include "text/text.h"

namespace kw {

// One file whose save failed and where its bytes went instead.
struct KeptAside {
  Text file;  // the file, as the data folder shows it (data\jg-1.txt)
  Text copy;  // the new file that holds the bytes, as the message names it; empty: none could
              // be written anywhere
};

// A message box's text and title, for a box with an OK button alone.
struct PlainMessage {
  Text text;
  Text title;
};

class ClosingSaves {
 public:
  // How long the close tries failed saves again, and how often.
  static constexpr std::chrono::milliseconds kRetryFor{3000};
  static constexpr std::chrono::milliseconds kRetryEvery{250};

  // From now on the close tries failed saves again, not the saver's own schedule.
  explicit ClosingSaves(Saver& saver, std::chrono::milliseconds retryFor = kRetryFor);

  // Asked again and again while the tool ends, once nothing else keeps it: true when every save
  // asked for has been made and either none failed or the moment for trying them again is over.
  // Tries the failed saves again meanwhile.
  bool Done();

  // Once Done: writes what still can't be saved beside its file (the name's time is `now`, local
  // time) and gives those saves up. The message that names them and the other programs' versions
  // kept since the close began; nothing when every save was made and none was kept. The failed
  // saves of files for which givenUp(path) is true are given up without a word (the tool's own
  // files that nobody else needs, such as a crawl's record).
  std::optional<PlainMessage> KeepTheRest(
      std::time_t now, const std::function<bool(const Text& path)>& givenUp = {});

 private:
  Saver& saver_;
  const std::chrono::milliseconds retryFor_;
  std::optional<std::chrono::steady_clock::time_point> firstFailed_, lastRetry_;
};

// Writes each file's bytes to a new file named for it beside it, else in a fallback folder.
std::vector<KeptAside> KeepAside(const std::vector<Saver::Unsaved>& unsaved, std::time_t now);

// The message naming every file and where its bytes went, and every other program's version kept.
PlainMessage KeptAsideMessage(const std::vector<KeptAside>& kept,
                              const std::vector<Saver::OtherKept>& others = {});

}  // namespace kw
