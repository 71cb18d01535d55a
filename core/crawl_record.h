// The record of where a crawl stands, kept beside its category's files so that an interrupted
// crawl can go on where it stopped: the level, the level's line list as the level took it, what
// the level buffers held when it started, the blocks found so far in the level, and stamps of the
// seed file and the result file as the crawl left them.
//
// The record is written whole at the start of every level and extended by one entry for every
// block, before the block is appended to the result file. Each entry says how long the result file
// is with the block and what its bytes hash to, so the file tells which entry it has reached: a
// kill between the entry and the result file's append leaves the entry ahead of the file, and
// that entry's line is simply asked again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/sha256.h"
#include "text/text.h"

namespace kw {

// A file's length and the SHA-256 of its bytes.
struct FileStamp {
  uint64_t length = 0;
  std::string hash;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(std::string_view bytes);
FileStamp StampOf(const Sha256& hashed);

// The record of the category whose result file is at resultPath: beside it, "jg-3.txt" kept as
// "jg-3.crawl".
Text CrawlRecordPath(const Text& resultPath);
// Whether path names such a record.
bool IsCrawlRecord(const Text& path);

// What the record writes once per level.
struct RecordHeader {
  Text resultFile;  // the category's result file as the data folder shows it (data\jg-3.txt)
  int level = 0;
  FileStamp seed;    // the seed file as the crawl read it
  FileStamp result;  // the result file when the level started
  Text lines;        // the level's line list: the seed text, or the copy of the level buffer before
  // The level buffers from this level on that held something when the level started (what earlier
  // crawls of the same process left there), by level.
  std::vector<std::pair<int, Text>> bases;
};

// One block the level found: its line (1-based) and the result file's stamp once it is appended.
struct RecordBlock {
  int32_t line = 0;
  Text block;
  FileStamp resultAfter;
};

Text RecordHeaderBytes(const RecordHeader& header);
Text RecordBlockBytes(const RecordBlock& block);

struct ParsedRecord {
  bool ok = false;  // false: not a record, or its header is damaged
  RecordHeader header;
  // The whole entries, up to the first damaged or torn one.
  std::vector<RecordBlock> blocks;
};
ParsedRecord ParseRecord(std::string_view bytes);

// Where an interrupted crawl goes on.
struct CrawlPlace {
  RecordHeader header;
  std::vector<RecordBlock> blocks;  // the level's blocks the result file holds, oldest first
  Sha256 result;                    // the result file's bytes as the crawl left them
  // The first line whose block is not in the record: it is asked again.
  int32_t NextLine() const { return blocks.empty() ? 1 : blocks.back().line + 1; }
};

struct RecordCheck {
  enum class Outcome {
    Damaged,   // not a record of this category: it is to go
    Changed,   // the seed or result file is no longer what the crawl left (or the result is empty)
    Continue,  // the crawl can go on at place
  };
  Outcome outcome = Outcome::Damaged;
  CrawlPlace place;
};
// Checks a record's bytes against the category's result file name and the texts its seed and
// result files hold now.
RecordCheck CheckRecord(std::string_view record, const Text& resultFile, std::string_view seed,
                        std::string_view result);

// "  上次的抓取停在第 L 层第 i 行：..." for the status line.
Text ContinueOffer(int level, int32_t line);

}  // namespace kw
