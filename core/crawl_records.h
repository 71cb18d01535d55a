// The records of the crawls under way and the offers to continue an interrupted one: each chain
// that runs alone keeps the record of its category (crawl_record.h) through the saver; opening a
// category checks its record beside the window's thread and offers on the status line to go on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/box_model.h"
#include "core/crawl_record.h"
#include "files/saver.h"
#include "text/text.h"

namespace kw {

class CrawlRecords;

// One chain's record. The chain's levels call it one after the other, from their threads; a
// category choice or a second chain may turn it off from the window's thread at any moment, after
// which it writes nothing more.
class ChainRecord {
 public:
  ChainRecord(CrawlRecords& owner, Saver& saver, const Text& resultPath, bool on);
  // The chain no longer runs (however it ended); the record stays unless Finish removed it.
  ~ChainRecord();
  ChainRecord(const ChainRecord&) = delete;
  ChainRecord& operator=(const ChainRecord&) = delete;

  // A level starts on its line list; bases are the level buffers from this level on that hold
  // something now. Level 1's lines are the seed text the record stamps. The record is written
  // whole.
  void StartLevel(int level, const Text& lines, std::vector<std::pair<int, Text>> bases);
  // The chain goes on at place (CheckRecord's): the record is written whole with what it holds.
  void Continue(const CrawlPlace& place);
  // Line `line` of the level found block: its entry is saved before anything the caller saves
  // after this call (the block's append to the result box).
  void Block(int32_t line, const Text& block);
  // The chain reached its end: the record is removed.
  void Finish();
  // Whether the record is still kept (not turned off).
  bool Keeping() {
    std::lock_guard lock(mutex_);
    return on_;
  }

 private:
  friend class CrawlRecords;
  // Turned off: the record is removed and nothing more is written. With the owner's lock held.
  void Drop();
  void WriteWhole(Text bytes);
  void Leave();

  CrawlRecords& owner_;
  Saver& saver_;
  const Text resultPath_;
  const Text recordPath_;
  std::mutex mutex_;
  bool on_;
  bool left_ = false;
  RecordHeader header_;  // of the level under way (lines and bases not kept)
  Sha256 result_;        // the result file as the crawl leaves it
  std::shared_ptr<BoxContent> content_;
};

class CrawlRecords {
 public:
  // A chain starts for the category whose result file is resultPath. It keeps a record when no
  // other chain runs; a chain started beside running ones keeps none, and they drop theirs.
  std::shared_ptr<ChainRecord> Begin(Saver& saver, const Text& resultPath);
  // Whether a chain of this process runs.
  bool Running() const;
  // Chains started from now on keep no record (the benchmark's crawl without one).
  void KeepNone() {
    std::lock_guard lock(mutex_);
    keepNone_ = true;
  }

  // The category whose result file is resultPath was chosen: chains that write to another
  // category's file drop their records; earlier offers are withdrawn.
  void CategoryChosen(const Text& resultPath);
  // A box changed by a user or a tool: an offer made before no longer holds.
  void BoxChanged();

  // A number that a later category choice or box change outdates.
  uint64_t Ticket() const;
  // Keeps place as the offer for its category, unless ticket is outdated or a chain runs.
  bool Offer(uint64_t ticket, const Text& resultPath, CrawlPlace place);
  // The offer for the category whose result file is resultPath, taken: none when there is none or
  // a chain runs.
  std::optional<CrawlPlace> TakeOffer(const Text& resultPath);

 private:
  friend class ChainRecord;
  void Leave(ChainRecord* record);

  mutable std::mutex mutex_;
  std::vector<ChainRecord*> running_;
  uint64_t ticket_ = 0;
  bool keepNone_ = false;
  std::map<Text, CrawlPlace> offers_;  // by the result file's one name
};

}  // namespace kw
