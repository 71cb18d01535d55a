/*
 * Writes and reads a crawl record's text form: a header closed by a SHA-256 line over everything
 * before it, then one entry per block, each closed by a shortened hash of its own. Field, Stamp
 * and Bytes build the lines, and Reader takes them back from the front in the same order.
 * ParseRecord keeps the whole entries up to the first damaged or out-of-order one. CheckRecord
 * then matches them against the result file's present length and hash to find where an interrupted
 * crawl goes on.
 */
#include "core/crawl_record.h"

#include <charconv>

#include "text/gbk.h"

namespace kw {

namespace {

// The first line of every record; bytes that don't start with it are not read as a record.
constexpr std::string_view kMagic = "KWCRAWL 1\n";
// ReadHeader accepts levels 1 to kLastLevel, and base buffers only up to kLastBufferedLevel.
constexpr int kLastLevel = 15;
constexpr int kLastBufferedLevel = 14;
// An entry's own check: enough of its SHA-256 to tell a torn or damaged entry.
constexpr size_t kEntryCheck = 16;

void Field(Text& out, std::string_view name, std::string_view value) {
  out += name;
  out += ' ';
  out += value;
  out += '\n';
}

// Written as "name <length> <hash>\n", the form Reader::Stamp takes back.
void Stamp(Text& out, std::string_view name, const FileStamp& stamp) {
  Field(out, name, std::to_string(stamp.length) + ' ' + stamp.hash);
}

// "name <length>\n" followed by the bytes and "\n".
void Bytes(Text& out, std::string_view name, std::string_view prefix, std::string_view bytes) {
  out += name;
  out += ' ';
  out += prefix;
  out += std::to_string(bytes.size());
  out += '\n';
  out += bytes;
  out += '\n';
}

// Reads a record from the front: each step false once the bytes don't follow the form.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  size_t at() const { return taken_; }
  bool done() const { return rest_.empty(); }

  // Consumes nothing on a mismatch, so a failed step leaves the position where it was.
  bool Literal(std::string_view text) {
    if (rest_.substr(0, text.size()) != text) return false;
    Skip(text.size());
    return true;
  }
  // A word up to a blank or a line end (not taken).
  bool Word(std::string_view& word) {
    // An empty word fails, and so does a word with no blank or line end after it, so a record cut
    // off mid-line stops reading there.
    const size_t end = rest_.find_first_of(" \n");
    if (end == std::string_view::npos || end == 0) return false;
    word = rest_.substr(0, end);
    Skip(end);
    return true;
  }
  template <typename Number>
  bool Decimal(Number& value) {
    std::string_view word;
    // Words over 19 characters are refused before from_chars, which fails on overflow. "12x" fails
    // because the parse must reach the word's end. The value >= 0 test refuses a "-5" that a
    // signed type would take.
    if (!Word(word) || word.size() > 19) return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() && value >= 0;
  }
  bool Hash(std::string& hash, size_t length) {
    std::string_view word;
    if (!Word(word) || word.size() != length) return false;
    // Only lowercase hex passes; "ABC" is refused.
    if (word.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
    hash = word;
    return true;
  }
  bool Stamp(std::string_view name, FileStamp& stamp) {
    return Literal(name) && Literal(" ") && Decimal(stamp.length) && Literal(" ") &&
           Hash(stamp.hash, 64) && Literal("\n");
  }
  // `size` bytes and the line end after them.
  bool Bytes(size_t size, Text& bytes) {
    // The length prefix lets the bytes hold line ends. With size 3 and "abc\nrest", "abc" is
    // taken; a missing '\n' right after the bytes fails.
    if (rest_.size() < size + 1 || rest_[size] != '\n') return false;
    bytes.assign(rest_.substr(0, size));
    Skip(size + 1);
    return true;
  }

 private:
  void Skip(size_t n) {
    rest_.remove_prefix(n);
    taken_ += n;
  }
  std::string_view rest_;
  size_t taken_ = 0;
};

bool ReadHeader(Reader& in, std::string_view bytes, RecordHeader& header) {
  size_t size = 0;
  if (!in.Literal(kMagic) || !in.Literal("file ") || !in.Decimal(size) || !in.Literal("\n") ||
      !in.Bytes(size, header.resultFile)) {
    return false;
  }
  if (!in.Literal("level ") || !in.Decimal(header.level) || !in.Literal("\n") || header.level < 1 ||
      header.level > kLastLevel) {
    return false;
  }
  if (!in.Stamp("seed", header.seed) || !in.Stamp("result", header.result)) return false;
  if (!in.Literal("lines ") || !in.Decimal(size) || !in.Literal("\n") ||
      !in.Bytes(size, header.lines)) {
    return false;
  }
  // Bases must rise strictly from the header's level. For level 3, bases at 3, 5 and 14 pass; 2, a
  // repeat or 15 fail, as does an empty text.
  int last = header.level - 1;
  while (in.Literal("base ")) {
    int level = 0;
    Text text;
    if (!in.Decimal(level) || !in.Literal(" ") || !in.Decimal(size) || !in.Literal("\n") ||
        !in.Bytes(size, text)) {
      return false;
    }
    if (level <= last || level > kLastBufferedLevel || text.empty()) return false;
    last = level;
    header.bases.emplace_back(level, std::move(text));
  }
  // The head hash covers every byte before "head ", as RecordHeaderBytes hashes out before
  // appending it.
  const size_t end = in.at();
  std::string check;
  return in.Literal("head ") && in.Hash(check, 64) && in.Literal("\n") &&
         check == Sha256::HexOf(bytes.substr(0, end));
}

bool ReadBlock(Reader& in, std::string_view bytes, RecordBlock& block) {
  // The entry's check covers from "block " through the line end after its bytes.
  const size_t start = in.at();
  size_t size = 0;
  if (!in.Literal("block ") || !in.Decimal(block.line) || !in.Literal(" ") || !in.Decimal(size) ||
      !in.Literal(" ") || !in.Decimal(block.resultAfter.length) || !in.Literal(" ") ||
      !in.Hash(block.resultAfter.hash, 64) || !in.Literal("\n") || !in.Bytes(size, block.block)) {
    return false;
  }
  const size_t end = in.at();
  std::string check;
  // Only the first kEntryCheck hex characters are compared, matching what RecordBlockBytes writes.
  return in.Literal("sum ") && in.Hash(check, kEntryCheck) && in.Literal("\n") &&
         check == Sha256::HexOf(bytes.substr(start, end - start)).substr(0, kEntryCheck);
}

}  // namespace

FileStamp StampOf(std::string_view bytes) {
  return {bytes.size(), Sha256::HexOf(bytes)};
}

FileStamp StampOf(const Sha256& hashed) {
  return {hashed.length(), hashed.Hex()};
}

Text CrawlRecordPath(const Text& resultPath) {
  if (resultPath.empty()) return {};  // no category: no record
  constexpr std::string_view kText = ".txt";
  // ".txt" is replaced only when the path is longer than it: "jg-3.txt" gives "jg-3.crawl", while
  // "a.TXT" gives "a.TXT.crawl".
  if (resultPath.size() > kText.size() &&
      std::string_view(resultPath).substr(resultPath.size() - kText.size()) == kText) {
    return resultPath.substr(0, resultPath.size() - kText.size()) + ".crawl";
  }
  return resultPath + ".crawl";
}

bool IsCrawlRecord(const Text& path) {
  // A path that is just ".crawl" doesn't count.
  constexpr std::string_view kRecord = ".crawl";
  return path.size() > kRecord.size() &&
         std::string_view(path).substr(path.size() - kRecord.size()) == kRecord;
}

Text RecordHeaderBytes(const RecordHeader& header) {
  Text out(kMagic);
  Bytes(out, "file", {}, header.resultFile);
  Field(out, "level", std::to_string(header.level));
  Stamp(out, "seed", header.seed);
  Stamp(out, "result", header.result);
  Bytes(out, "lines", {}, header.lines);
  for (const auto& [level, text] : header.bases) {
    Bytes(out, "base", std::to_string(level) + ' ', text);
  }
  // Written last, over everything before it, which is what ReadHeader checks.
  Field(out, "head", Sha256::HexOf(out));
  return out;
}

Text RecordBlockBytes(const RecordBlock& block) {
  Text out = "block " + std::to_string(block.line) + ' ' + std::to_string(block.block.size()) +
             ' ' + std::to_string(block.resultAfter.length) + ' ' + block.resultAfter.hash + '\n';
  out += block.block;
  out += '\n';
  // Hashes the entry up to here, so "sum" covers the block line and its bytes.
  Field(out, "sum", Sha256::HexOf(out).substr(0, kEntryCheck));
  return out;
}

ParsedRecord ParseRecord(std::string_view bytes) {
  ParsedRecord parsed;
  Reader in(bytes);
  if (!ReadHeader(in, bytes, parsed.header)) return parsed;
  parsed.ok = true;
  // Block lines must stay within this count of lines in the level's list.
  const size_t lines = CountLines(parsed.header.lines);
  int32_t last = 0;
  // The lengths chain: with a header length of 100, a 20-byte block must say 120 and a following
  // 5-byte one 125.
  uint64_t length = parsed.header.result.length;
  while (!in.done()) {
    RecordBlock block;
    // A torn or damaged entry ends what the record says: its result append never began.
    if (!ReadBlock(in, bytes, block)) break;
    // An entry that breaks the order or the length chain ends the list like a damaged one; ok
    // stays true.
    if (block.line <= last || static_cast<size_t>(block.line) > lines ||
        block.resultAfter.length != length + block.block.size() || block.block.empty()) {
      break;
    }
    last = block.line;
    length = block.resultAfter.length;
    parsed.blocks.push_back(std::move(block));
  }
  return parsed;
}

RecordCheck CheckRecord(std::string_view record, const Text& resultFile, std::string_view seed,
                        std::string_view result) {
  RecordCheck check;
  ParsedRecord parsed = ParseRecord(record);
  // A parse failure or another category's record keeps the Damaged outcome.
  if (!parsed.ok || parsed.header.resultFile != resultFile) return check;
  check.outcome = RecordCheck::Outcome::Changed;
  // An emptied result box starts afresh: that is how the user asks for it.
  if (result.empty() || StampOf(seed) != parsed.header.seed) return check;
  // Only the entry as long as the file can match it: the lengths grow with every block.
  size_t reached = 0;
  const FileStamp* stamp = nullptr;
  // A match with the header's own stamp means no block reached the file, so reached stays 0.
  if (parsed.header.result.length == result.size()) stamp = &parsed.header.result;
  // Since every block is non-empty, the lengths rise strictly and at most one stamp can match.
  for (size_t i = 0; i < parsed.blocks.size(); ++i) {
    if (parsed.blocks[i].resultAfter.length == result.size()) {
      stamp = &parsed.blocks[i].resultAfter;
      reached = i + 1;
    }
  }
  if (!stamp) return check;
  Sha256 hashed;
  hashed.Add(result);
  // The hash is kept in place.result so that later blocks extend it rather than rehashing the
  // file.
  if (hashed.Hex() != stamp->hash) return check;
  // Drops entries ahead of the file, such as one written just before a kill that came before its
  // append.
  parsed.blocks.resize(reached);
  check.outcome = RecordCheck::Outcome::Continue;
  check.place.header = std::move(parsed.header);
  check.place.blocks = std::move(parsed.blocks);
  check.place.result = hashed;
  return check;
}

Text ContinueOffer(int level, int32_t line) {
  return Gbk("  上次的抓取停在第 ") + NumberToText(static_cast<int32_t>(level)) + Gbk(" 层第 ") +
         NumberToText(line) + Gbk(" 行：点 开始抓取 接着抓；要重新开始，先清空结果框");
}

}  // namespace kw
