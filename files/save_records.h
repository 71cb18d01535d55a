// What became of the result box's saves, for the crawl and the tools: their statuses follow each
// other too fast for a failed save's own status to be read, so each run says at its end which
// result files did not get all its lines.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "files/saver.h"
#include "text/text.h"

namespace kw {

// The name of a file of the data folder as the folder shows it: "data\" and the file's own name
// (data\jg-3.txt), whatever form its path has.
Text DataFileName(const Text& path);

// What a crawl or a tool run adds to its closing status when its results did not all reach the
// named files; the empty text when there are none.
Text UnsavedResultsNote(const std::vector<Text>& files);

// The result files whose saves failed while a run was going. A failed save leaves lines out of
// the file that only the box still holds; a later successful whole write of the same box content
// brings them there, and so does one of a content that a load filled from that content's waiting
// saves (it began with all its bytes). Loading the file from the disk into the box does not: the
// box then no longer holds them.
class ResultSaves {
 public:
  using Run = uint64_t;

  // Starts recording for a new run.
  Run Begin();
  // A save of the box content with id contentId to file failed.
  void Failed(const Text& file, uint64_t contentId);
  // A whole write of that content to file succeeded: the file holds everything the content had,
  // and everything the contents it carried on had (see Loaded).
  void Stored(const Text& file, uint64_t contentId);
  // A load filled the box of file with a new content, `to`: from the waiting saves of content
  // `from`, whose bytes it begins with, or (from 0) from the file on the disk.
  void Loaded(const Text& file, uint64_t from, uint64_t to);
  struct Ended {
    std::vector<Text> unsaved;  // files whose lost lines no whole write has brought there since,
                                // in the order of their first failure
    bool anyFailed = false;     // a save failed during the run, mended since or not
  };
  // Stops recording for the run.
  Ended End(Run run);

 private:
  struct Record {
    std::vector<std::pair<Text, uint64_t>> lost;  // (file, content id)
    bool anyFailed = false;
  };
  std::mutex mutex_;
  Run next_ = 1;
  std::map<Run, Record> runs_;
  // By file: the contents that loads carried on one from the other, oldest first; each began with
  // the whole bytes of the one before it. Forgotten when a load reads the file from the disk.
  std::map<Text, std::vector<uint64_t>> carried_;
};

// One run's watch over the result saves, from its construction (before the run's first save) to
// End, which every way a run can end calls. Any thread.
class RunSaves {
 public:
  RunSaves(ResultSaves& records, Saver& saver) : records_(records), saver_(saver) {
    run_ = records_.Begin();
  }
  // A run that never reached its end (no worker could be started) ends here, without waiting.
  ~RunSaves() { EndNow(); }
  RunSaves(const RunSaves&) = delete;
  RunSaves& operator=(const RunSaves&) = delete;

  // Waits until every save asked for so far has been made, then ends the watch: the note for
  // the run's closing status (empty when every result was saved). Later calls return the empty
  // text. Not on the window's thread while the saver works beside it (Saver::Wait).
  Text End();
  // The same without waiting, for a run that ends on the saver's thread (Saver::After).
  Text EndNow();
  // Once ended: whether any result save failed during the run, mended since or not (its failure
  // status then stood on the status line meanwhile).
  bool anyFailed() const { return anyFailed_; }

 private:
  ResultSaves& records_;
  Saver& saver_;
  ResultSaves::Run run_ = 0;
  bool ended_ = false;
  bool anyFailed_ = false;
  std::mutex mutex_;
};

}  // namespace kw
