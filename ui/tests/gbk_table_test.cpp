// The boxes' GBK table on every build: the same bytes show as the same characters and come back
// as the same bytes, whether the table comes from Qt's GBK (Linux) or code page 936 (Windows).
#include <gtest/gtest.h>

#include <string>

#include "text/gbk.h"
#include "ui/box_codec.h"

namespace kw {
namespace {

struct Row {
  const char* what;
  std::string bytes;
  const char* shown;  // UTF-8
};

// Each row's bytes are shown as `shown` and read back as themselves.
TEST(GbkTable, BytesShowAlikeAndComeBackExactly) {
  const Row rows[] = {
      {"ASCII and a line break", "abc 123\r\n", "abc 123\n"},
      {"Chinese characters", "\xD6\xD0\xCE\xC4\xB9\xD8\xBC\xFC\xB4\xCA", "中文关键词"},
      {"full-width space and punctuation", "\xA1\xA1\xA3\xAC\xA1\xA3", "\u3000，。"},
      {"the euro byte on its own", "\x80", "€"},
      {"GBK's extension area", "\x81\x40\x81\x41", "丂丄"},
      {"a lone CR and a lone LF", "a\rb\nc", "a\u240Db\u240Ac"},
      {"a lead byte at the end", "a\xD6", "a\U000F00D6"},
      {"a lead byte before a byte no pair ends with", "\xD6 x", "\U000F00D6 x"},
      {"a lead byte before a letter that ends a pair",
       "\xD6"
       "a",
       "謅"},
      {"a byte no GBK pair starts", "\xFF\xFF", "\U000F00FF\U000F00FF"},
      {"a tab and DEL", "\t\x7F", "\t\u2421"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const QString shown = DecodeForBox(row.bytes);
    EXPECT_EQ(shown.toStdString(), std::string(row.shown));
    EXPECT_EQ(EncodeFromBox(shown), row.bytes);
  }
}

// Every pair of bytes a GBK lead byte can start comes back as itself, a character or not.
TEST(GbkTable, EveryPairComesBack) {
  std::string all;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      all += static_cast<char>(lead);
      all += static_cast<char>(trail);
    }
  }
  EXPECT_EQ(EncodeFromBox(DecodeForBox(all)), all);
  // GB2312's whole area decodes to characters, none of them a stand-in.
  const QString shown = DecodeForBox("\xB0\xA1\xD7\xF9\xF7\xFE");
  EXPECT_EQ(shown.toStdString(), "啊座齄");
}

// The tool's own texts reach GBK alike on every build.
TEST(GbkTable, ToolTextsBecomeGbk) {
  EXPECT_EQ(Gbk("当前状态： "), "\xB5\xB1\xC7\xB0\xD7\xB4\xCC\xAC\xA3\xBA\x20");
  EXPECT_EQ(Gbk("é"), "\xA8\xA6");  // a pinyin letter of GBK's
  EXPECT_EQ(Gbk("한"), "?");        // a character GBK can't hold
  EXPECT_EQ(EncodeFromBox(QString::fromUtf8("한")), "?");
}

}  // namespace
}  // namespace kw
