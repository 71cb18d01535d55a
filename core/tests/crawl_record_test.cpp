// The crawl's record on its own: the hash it stamps files with, its bytes read back, and what the
// check makes of a record against the seed and result files.
#include "core/crawl_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/gbk.h"

namespace kw {
namespace {

// The fixed inputs are hashed in one call each, while the million bytes go through Add in 997-byte
// slices: 1003 full slices cover 999991 bytes and the last slice holds 9, so slice edges fall at
// shifting offsets inside the 64-byte blocks.
TEST(Sha256Test, KnownDigestsWhateverPiecesTheBytesComeIn) {
  EXPECT_EQ(Sha256::HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256::HexOf("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave too little room in one block for the padding byte and 8-byte length, so
  // the digest needs two blocks.
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256::HexOf(twoBlocks),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const std::string million(1000000, 'a');
  Sha256 pieces;
  for (size_t at = 0; at < million.size(); at += 997) pieces.Add(million.substr(at, 997));
  EXPECT_EQ(pieces.Hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(pieces.length(), 1000000u);
  // The digest leaves the state as it was: more bytes may follow.
  Sha256 growing;
  growing.Add("ab");
  (void)growing.Hex();
  growing.Add("c");
  EXPECT_EQ(growing.Hex(), Sha256::HexOf("abc"));
}

// The result stamp is of "a\r\n", the result file as the level starts, which the next test's
// entries build on.
RecordHeader Header() {
  RecordHeader header;
  header.resultFile = "data\\jg-1.txt";
  header.level = 2;
  header.seed = StampOf(Gbk("种子"));
  header.result = StampOf("a\r\n");
  header.lines = "a\r\n\r\nb\r\n";
  header.bases = {{3, "old\r\n\r\n"}};
  return header;
}

TEST(CrawlRecordTest, ReadsBackWhatItWroteAndStopsAtATornEntry) {
  const RecordHeader header = Header();
  // An entry's stamp hashes the result after its lines were appended, here "a\r\n" plus "x\r\n".
  const RecordBlock first{1, "x\r\n", StampOf("a\r\nx\r\n")};
  const Text whole = RecordHeaderBytes(header) + RecordBlockBytes(first);
  const ParsedRecord parsed = ParseRecord(whole);
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.header.level, 2);
  EXPECT_EQ(parsed.header.lines, header.lines);
  EXPECT_EQ(parsed.header.bases, header.bases);
  EXPECT_EQ(parsed.header.seed, header.seed);
  ASSERT_EQ(parsed.blocks.size(), 1u);
  EXPECT_EQ(parsed.blocks[0].block, "x\r\n");
  // Every cut inside the entry leaves the header alone; every cut inside the header, nothing.
  const size_t head = RecordHeaderBytes(header).size();
  // Every cut is shorter than the whole, so the entry is never complete and no block survives; a
  // cut exactly at the header's end still parses.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const ParsedRecord torn = ParseRecord(std::string_view(whole).substr(0, cut));
    EXPECT_EQ(torn.ok, cut >= head) << cut;
    EXPECT_TRUE(torn.blocks.empty()) << cut;
  }
}

TEST(CrawlRecordTest, TheResultFileTellsWhichEntryItReached) {
  const RecordHeader header = Header();
  const Text record = RecordHeaderBytes(header) +
                      RecordBlockBytes({1, "x\r\n", StampOf("a\r\nx\r\n")}) +
                      RecordBlockBytes({3, "y\r\n", StampOf("a\r\nx\r\ny\r\n")});
  using Outcome = RecordCheck::Outcome;
  struct Case {
    const char* what;
    Text resultFile, seed, result;
    Outcome outcome;
    int32_t nextLine;
  };
  const Text seed = Gbk("种子");
  // nextLine is one past the matched entry's line: the result after "y" gives 3+1=4, after "x"
  // gives 2, and the header's own result gives 1; a result matching no stamp, or other seeds, is
  // Changed, while another result file's name is Damaged.
  const std::vector<Case> cases = {
      {"both blocks appended", "data\\jg-1.txt", seed, "a\r\nx\r\ny\r\n", Outcome::Continue, 4},
      {"the last entry written, its append not", "data\\jg-1.txt", seed, "a\r\nx\r\n",
       Outcome::Continue, 2},
      {"at the level's start", "data\\jg-1.txt", seed, "a\r\n", Outcome::Continue, 1},
      {"same length, other bytes", "data\\jg-1.txt", seed, "a\r\nx\r\nz\r\n", Outcome::Changed, 0},
      {"longer than any entry", "data\\jg-1.txt", seed, "a\r\nx\r\ny\r\nq\r\n", Outcome::Changed,
       0},
      {"the result emptied", "data\\jg-1.txt", seed, "", Outcome::Changed, 0},
      {"the seeds changed", "data\\jg-1.txt", seed + "\r\n", "a\r\nx\r\n", Outcome::Changed, 0},
      {"another category's record", "data\\jg-2.txt", seed, "a\r\nx\r\n", Outcome::Damaged, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordCheck check = CheckRecord(record, c.resultFile, c.seed, c.result);
    EXPECT_EQ(check.outcome, c.outcome);
    // Only a Continue carries a place worth reading.
    if (c.outcome != Outcome::Continue) continue;
    EXPECT_EQ(check.place.NextLine(), c.nextLine);
    // The place's hash stands for the result file as it is, so later appends can extend it.
    EXPECT_EQ(check.place.result.Hex(), Sha256::HexOf(c.result));
  }
  // The record sits beside the result file, its ".txt" swapped for ".crawl".
  EXPECT_EQ(CrawlRecordPath("data\\jg-12.txt"), "data\\jg-12.crawl");
  EXPECT_EQ(ContinueOffer(2, 31),
            Gbk("  上次的抓取停在第 2 层第 31 行：点 开始抓取 接着抓；要重新开始，先清空结果框"));
}

}  // namespace
}  // namespace kw
