// The text rules decide line counts and tool results, so their edges are pinned down here.
#include "text/text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/text_support.h"
#include "text/gbk.h"

namespace kw {
namespace {

struct SplitCase {
  std::string text;
  LineList lines;
};

TEST(SplitLines, Edges) {
  const std::vector<SplitCase> cases = {
      {"", {}},
      {"\r\n", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\nb\rc", {"a\nb\rc"}},
      {"a\r\r\nb", {"a\r", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"\r", {"\r"}},
      // A lead byte right before CR carries the CR into its character.
      {"\xB9\r\nb", {"\xB9\r\nb"}},
      {"\xB9\xD8\r\nb", {"\xB9\xD8", "b"}},
      // A lead byte as the last byte ends the scan; the rest is the last line.
      {"a\r\n\xB9", {"a", "\xB9"}},
      {"\xB9", {"\xB9"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
  for (const SplitCase& c : cases) EXPECT_EQ(CountLines(c.text), c.lines.size()) << c.text;
}

TEST(SplitLines, WritingBackRoundTrips) {
  EXPECT_EQ(JoinLines({"a", ""}), "a\r\n\r\n");
  EXPECT_EQ(SplitLines(JoinLines({"a", ""})), (LineList{"a", ""}));
  EXPECT_EQ(JoinLines({}), "");
}

TEST(TextLength, CountsBytes) {
  EXPECT_EQ(TextLength(Gbk("关键词")), 6);
  EXPECT_EQ(TextLength(""), 0);
}

TEST(FindText, Edges) {
  struct Case {
    std::string haystack, needle;
    int expected;
  };
  const std::string guanjian = Gbk("关键");
  ASSERT_EQ(guanjian, "\xB9\xD8\xBC\xFC");
  ASSERT_EQ(Gbk("丶"), "\xD8\xBC");
  const std::vector<Case> cases = {
      {"abc", "", 1},
      {"", "", -1},
      {"", "a", -1},
      {"abcabc", "bc", 2},
      {"Abc", "abc", -1},
      {"abc", "abc", 1},
      {"abc", "abcd", -1},
      {guanjian, Gbk("丶"), -1},  // the bytes stand there, but from a character's second byte
      {guanjian, Gbk("键"), 3},
      {Gbk("男鞋"), Gbk("鞋"), 3},
      {"\xB9", "\xB9", 1},
      {"a\xB9", "x", -1},  // a lead byte at the end stops the search
      {"\xB9x", "x", -1},  // 'x' is the second byte of a character
      {"a\xB9\xD8z", "z", 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindText(c.haystack, c.needle), c.expected) << c.haystack << " / " << c.needle;
}

TEST(ReplaceText, Edges) {
  std::string quotes(31, '"');
  EXPECT_EQ(ReplaceText(quotes, "\"", "_", 1, 30), std::string(30, '_') + "\"");
  EXPECT_EQ(ReplaceText("", "a", "b", 1, 5), "");
  EXPECT_EQ(ReplaceText("abc", "", "b", 1, 5), "abc");
  EXPECT_EQ(ReplaceText("abc", "a", "x", 4, 5), "abc");  // start beyond the text
  EXPECT_EQ(ReplaceText("aaa", "a", "x", 2, 5), "axx");
  EXPECT_EQ(ReplaceText("aaa", "a", "x", -3, 1), "xaa");  // below 1 counts as 1
  EXPECT_EQ(ReplaceText("aaaa", "aa", "b", 1, 5), "bb");  // no overlaps
  // A quote hidden in the second byte of a character is not one: 0xA1 0x22.
  EXPECT_EQ(ReplaceText("\xA1\"\"", "\"", "_", 1, 30), "\xA1\"_");
  // A trailing lead byte is copied as it is.
  EXPECT_EQ(ReplaceText("\"\xB9", "\"", "_", 1, 30), "_\xB9");
  EXPECT_EQ(ReplaceText("ab", "abc", "x", 1, 1), "ab");
}

TEST(ToInt, Edges) {
  struct Case {
    std::string text;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {" 12abc", 12},
      {"-7", -7},
      {"+8", 8},
      {"", 0},
      {"abc", 0},
      {"2.9", 2},
      {"\t\r\n 5", 5},
      {Gbk("２０００"), 2000},
      {Gbk("　３"), 3},   // ideographic space, full-width digit
      {Gbk("－４"), -4},  // full-width minus
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"1000\r", 1000},
      {"\xB9", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ToInt(c.text), c.expected) << c.text;
}

TEST(ToNumber, Edges) {
  struct Case {
    std::string text;
    double expected;
  };
  const std::vector<Case> cases = {
      {"1.5", 1.5},  {"", 0},      {"abc", 0},           {"0.5", 0.5},        {" -2.5x", -2.5},
      {"1e3", 1000}, {"1d2", 100}, {"1E-1", 0.1},        {"1e", 1},           {".5", 0.5},
      {"5.", 5},     {".", 0},     {Gbk("１．５"), 1.5}, {"0.0000001", 1e-7}, {"+3", 3},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ToNumber(c.text), c.expected) << c.text;
  EXPECT_TRUE(std::isinf(ToNumber("1e999")));
}

TEST(NumberToText, Formats) {
  EXPECT_EQ(NumberToText(0), "0");
  EXPECT_EQ(NumberToText(-3), "-3");
  EXPECT_EQ(NumberToText(int32_t{-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(NumberToText(3.0), "3");
  EXPECT_EQ(NumberToText(2.5), "2.5");
  EXPECT_EQ(NumberToText(0.1), "0.1");
  EXPECT_EQ(NumberToText(1.0 / 3), "0.3333333333333");
  EXPECT_EQ(NumberToText(1e20), "1e+20");
}

TEST(Bytes, Conversions) {
  EXPECT_EQ(BytesToText(std::string("A\0B", 3)), "A");
  EXPECT_EQ(BytesToText("AB"), "AB");
}

TEST(Gbk, ConvertsOwnTexts) {
  EXPECT_EQ(Gbk("相关搜索"), "\xCF\xE0\xB9\xD8\xCB\xD1\xCB\xF7");
  EXPECT_EQ(Gbk("a：！"), "a\xA3\xBA\xA3\xA1");
  EXPECT_EQ(Gbk("\xF0\x9F\x98\x80x"), "?x");  // no GBK form
  EXPECT_EQ(GbkToUtf8(Gbk("关键词")), "关键词");
}

}  // namespace
}  // namespace kw
