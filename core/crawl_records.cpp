/*
 * ChainRecord writes one chain's record through the saver, and CrawlRecords tracks the running
 * chains and the offers to continue one. Begin registers each chain, and Finish or the destructor
 * unregisters it once. A ticket, bumped by Begin, CategoryChosen and BoxChanged, outdates any
 * check made before the bump. So Offer keeps a place only when nothing changed since Ticket was
 * read and no chain runs.
 */
#include "core/crawl_records.h"

#include <algorithm>

#include "files/file_names.h"
#include "files/save_records.h"
#include "files/text_file.h"

namespace kw {

ChainRecord::ChainRecord(CrawlRecords& owner, Saver& saver, const Text& resultPath, bool on)
    : owner_(owner),
      saver_(saver),
      resultPath_(resultPath),
      recordPath_(CrawlRecordPath(resultPath)),
      on_(on) {
  // The data-folder name that CheckRecord compares with the category's.
  header_.resultFile = DataFileName(resultPath);
}

ChainRecord::~ChainRecord() {
  Leave();
}

void ChainRecord::Leave() {
  {
    std::lock_guard lock(mutex_);
    // left_ makes the owner's Leave run only once, whether it is reached from Finish or from the
    // destructor.
    if (left_) return;
    left_ = true;
  }
  owner_.Leave(this);
}

void ChainRecord::WriteWhole(Text bytes) {
  // Later Block entries append to this new content, so they follow the whole record just written.
  content_ = std::make_shared<BoxContent>(std::move(bytes));
  // The new level's record waits for the saves of the level before: its stamp of the result file
  // is what they leave.
  saver_.Fence();
  saver_.SaveWhole(recordPath_, content_, {});
  saver_.KeepAhead(recordPath_);
}

void ChainRecord::StartLevel(int level, const Text& lines,
                             std::vector<std::pair<int, Text>> bases) {
  std::lock_guard lock(mutex_);
  if (!on_) return;
  header_.level = level;
  // The chain began with the result box emptied; level 1 reads the seeds the record stamps.
  if (level == 1) header_.seed = StampOf(lines);
  // Stamps the result as this chain's hash holds it when the level starts.
  header_.result = StampOf(result_);
  RecordHeader header = header_;
  header.lines = lines;
  header.bases = std::move(bases);
  WriteWhole(RecordHeaderBytes(header));
}

void ChainRecord::Continue(const CrawlPlace& place) {
  std::lock_guard lock(mutex_);
  if (!on_) return;
  header_.level = place.header.level;
  header_.seed = place.header.seed;
  header_.result = place.header.result;
  result_ = place.result;
  Text bytes = RecordHeaderBytes(place.header);
  for (const RecordBlock& block : place.blocks) bytes += RecordBlockBytes(block);
  WriteWhole(std::move(bytes));
}

void ChainRecord::Block(int32_t line, const Text& block) {
  std::lock_guard lock(mutex_);
  // Before any StartLevel or Continue there is no content, and the block writes nothing.
  if (!on_ || !content_) return;
  result_.Add(block);
  // The block is hashed in first, so the entry's stamp is the result file with the block appended.
  const Text entry = RecordBlockBytes({line, block, StampOf(result_)});
  content_->Append(entry);
  saver_.SaveAppend(recordPath_, entry, content_->Size(), content_, content_->version(), {});
  saver_.KeepAhead(recordPath_);
}

void ChainRecord::Finish() {
  {
    std::lock_guard lock(mutex_);
    if (on_) {
      on_ = false;
      // Removed only while still on, so a record already dropped is not removed twice.
      saver_.Remove(recordPath_);
    }
  }
  Leave();
}

// Doesn't call Leave: that takes the owner's lock, which Drop's callers already hold.
void ChainRecord::Drop() {
  std::lock_guard lock(mutex_);
  if (!on_) return;
  on_ = false;
  saver_.Remove(recordPath_);
}

std::shared_ptr<ChainRecord> CrawlRecords::Begin(Saver& saver, const Text& resultPath) {
  std::lock_guard lock(mutex_);
  ++ticket_;
  offers_.clear();
  // A record is kept only when no chain runs, KeepNone wasn't called and there is a result path.
  const bool alone = running_.empty() && !keepNone_ && !resultPath.empty();
  for (ChainRecord* other : running_) other->Drop();
  auto record = std::make_shared<ChainRecord>(*this, saver, resultPath, alone);
  running_.push_back(record.get());
  return record;
}

bool CrawlRecords::Running() const {
  std::lock_guard lock(mutex_);
  return !running_.empty();
}

void CrawlRecords::Leave(ChainRecord* record) {
  std::lock_guard lock(mutex_);
  running_.erase(std::remove(running_.begin(), running_.end(), record), running_.end());
}

void CrawlRecords::CategoryChosen(const Text& resultPath) {
  const Text chosen = FileName(resultPath);
  std::lock_guard lock(mutex_);
  ++ticket_;
  offers_.clear();
  for (ChainRecord* record : running_) {
    // Compared by FileName, so the chain writing to the chosen file keeps its record.
    if (FileName(record->resultPath_) != chosen) record->Drop();
  }
}

void CrawlRecords::BoxChanged() {
  std::lock_guard lock(mutex_);
  ++ticket_;
  offers_.clear();
}

uint64_t CrawlRecords::Ticket() const {
  std::lock_guard lock(mutex_);
  return ticket_;
}

bool CrawlRecords::Offer(uint64_t ticket, const Text& resultPath, CrawlPlace place) {
  std::lock_guard lock(mutex_);
  // An outdated ticket or a running chain means the place is not offered.
  if (ticket != ticket_ || !running_.empty()) return false;
  offers_[FileName(resultPath)] = std::move(place);
  return true;
}

std::optional<CrawlPlace> CrawlRecords::TakeOffer(const Text& resultPath) {
  std::lock_guard lock(mutex_);
  auto offer = offers_.find(FileName(resultPath));
  if (offer == offers_.end()) return std::nullopt;
  std::optional<CrawlPlace> place;
  // With a chain running, the offer is still erased, but nothing is returned.
  if (running_.empty()) place = std::move(offer->second);
  offers_.erase(offer);
  return place;
}

}  // namespace kw
