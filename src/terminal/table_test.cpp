/*
 * Checks how tables are laid out and how the text widths behind the layout are measured. The
 * fixture's tests feed rows into a PrintableTable that writes to a string, then compare the exact
 * text, trailing spaces included, while a ColorState holds colours on or off for the scope. The
 * other tests call RuneWidth, DisplayWidth and CodePageOfLocaleName directly with fixed inputs.
 */
#include "terminal/table.hpp"

#include <gtest/gtest.h>

#include "terminal/color_state_test_support.hpp"
#include "terminal/console.hpp"
#include "terminal/display_width.hpp"

namespace terminal {
namespace {

constexpr const char* kCyanOn = "\x1b[1;36m";
constexpr const char* kOff = "\x1b[0m";

struct TableFixture : ::testing::Test {
  std::shared_ptr<common::StringWriter> out = std::make_shared<common::StringWriter>();
  // Offset in the text of `out` up to which Take has handed it over. The fixture does not empty
  // the writer, so this is what lets a test check each print on its own.
  size_t taken = 0;
  // What was written since the last call.
  std::string Take() {
    std::string text = out->Text().substr(taken);
    taken = out->Text().size();
    return text;
  }
};

// A column before the last is padded to its widest line and followed by three spaces; the last
// gets just the three spaces, so "Size" stays four wide above a cell of six. Lines of one cell are
// padded separately: "ab" below "long" gets two spaces plus three, then three more for the empty
// second cell, eight in all.
TEST_F(TableFixture, Layouts) {
  ColorState off(false);
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::string want;
  };
  const Case cases[] = {
      {"two columns",
       {"Name", "Size"},
       {{"a", "bbbbbb"}},
       "Name   Size   \n"
       "a      bbbbbb   \n"},
      {"multi-line last cell",
       {"A", "B"},
       {{"x", "1\n2"}},
       "A   B   \n"
       "x   1   \n"
       "    2   \n"},
      {"multi-line first cell, widths per line",
       {"K", "V"},
       {{"long\nab", "v"}},
       "K      V   \n"
       "long   v   \n"
       "ab        \n"},
      {"empty cell is one empty line",
       {"A", "B"},
       {{"", "b"}},
       "A   B   \n"
       "    b   \n"},
      {"colour sequences take no room",
       {"Name", "V"},
       {{"\x1b[31mab\x1b[0m", "x"}, {"abcd", "y"}},
       "Name   V   \n"
       "\x1b[31mab\x1b[0m     x   \n"
       "abcd   y   \n"},
      {"wide characters count two",
       {"N", "V"},
       {{"日本語", "x"}, {"abc", "y"}},
       "N        V   \n"
       "日本語   x   \n"
       "abc      y   \n"},
      {"combining marks count none",
       {"N", "V"},
       {{"e\u0301e\u0301", "x"}},
       "N    V   \n"
       "e\u0301e\u0301   x   \n"},
      {"fewer cells than headers",
       {"A", "B", "C"},
       {{"1"}, {"1", "2"}},
       "A   B   C   \n"
       "1   \n"
       "1   2   \n"},
      {"last column never filled",
       {"A", "Last"},
       {{"a", "x"}},
       "A   Last   \n"
       "a   x   \n"},
      {"more cells than headers",
       {"A", "B"},
       {{"1", "2", "extra"}},
       "A   B   \n"
       "1   2   extra   \n"},
      {"no cells adds nothing", {"A"}, {{}}, "A   \n"},
  };
  for (const auto& c : cases) {
    PrintableTable table(out, c.headers);
    // The rows go in before the one Print, so a wide cell also widens the header above it: "N"
    // over the six columns of 日本語 gets five spaces of padding and three of gap.
    for (const auto& row : c.rows) table.Add(row);
    table.Print();
    EXPECT_EQ(Take(), c.want) << c.name;
  }
}

// The colour codes enclose the text but not the padding, and they are written for an empty first
// cell too. On the second line the pair encloses nothing, then one space of width and three of gap
// lead up to "2".
TEST_F(TableFixture, FirstColumnColouredOnEveryLine) {
  ColorState on(true);
  PrintableTable table(out, {"A", "B"});
  table.Add({"x", "1\n2"});
  table.Print();
  EXPECT_EQ(Take(), std::string("\x1b[1;39mA") + kOff + "   \x1b[1;39mB" + kOff + "   \n" +
                        kCyanOn + "x" + kOff + "   1   \n" + kCyanOn + kOff + "    2   \n");
}

// The headers are written once, and a later Print gives only the rows added since the one before.
TEST_F(TableFixture, RepeatedPrint) {
  ColorState off(false);
  PrintableTable table(out, {"A", "B"});
  table.Print();
  EXPECT_EQ(Take(), "A   B   \n");
  table.Print();
  EXPECT_EQ(Take(), "");
  table.Add({"abc", "1"});
  table.Print();
  EXPECT_EQ(Take(), "abc   1   \n");
  // Widths never shrink: a narrower later row lines up with the earlier one.
  table.Add({"d", "2"});
  table.Print();
  EXPECT_EQ(Take(), "d     2   \n");
  // A wider row moves its own second cell to the right; lines already written keep the narrower
  // column.
  table.Add({"efghij", "3"});
  table.Print();
  EXPECT_EQ(Take(), "efghij   3   \n");
}

TEST(RuneWidth, Rules) {
  struct Case {
    char32_t c;
    // Expected columns when ambiguous characters count as one, and when they count as two.
    int narrow, ambiguous_wide;
  };
  // Several rows sit at the edges of ranges: 0x115F still takes two columns while 0x1160 takes
  // none. In this list only 0x00AD, 0x00B1 and 0x2460 change with the ambiguous flag.
  const Case cases[] = {
      {0, 0, 0},      {0x01, 1, 1},   {0x7F, 1, 1},    {0x9F, 1, 1},    {'a', 1, 1},
      {0x0301, 0, 0}, {0x20DD, 0, 0}, {0xFEFF, 0, 0},  {0x200B, 0, 0},  {0x200F, 0, 0},
      {0x1160, 0, 0}, {0x11FF, 0, 0}, {0x00AD, 1, 2},  {0x302A, 0, 0},  {0x1100, 2, 2},
      {0x115F, 2, 2}, {0x2329, 2, 2}, {0x303F, 1, 1},  {0x3042, 2, 2},  {0xA4CF, 2, 2},
      {0xAC00, 2, 2}, {0xD7A3, 2, 2}, {0xF900, 2, 2},  {0xFE30, 2, 2},  {0xFF01, 2, 2},
      {0xFF61, 1, 1}, {0xFFE0, 2, 2}, {0x20000, 2, 2}, {0x3FFFD, 2, 2}, {0x1F600, 1, 1},
      {0x00B1, 1, 2}, {0x2460, 1, 2}, {0x00E4, 1, 1},
  };
  for (const auto& c : cases) {
    // The cast makes a failure print the code point as a hex number; C++20 deletes the stream
    // operator for char32_t.
    EXPECT_EQ(RuneWidth(c.c, false), c.narrow) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(RuneWidth(c.c, true), c.ambiguous_wide) << std::hex << static_cast<uint32_t>(c.c);
  }
}

TEST(DisplayWidth, Texts) {
  EXPECT_EQ(DisplayWidth(""), 0u);
  EXPECT_EQ(DisplayWidth("日本語"), 6u);
  EXPECT_EQ(DisplayWidth("\x1b[1;31mFAILED\x1b[0m"), 6u);
  // The tab counts as one column, like the control characters above, and not as the distance to a
  // tab stop.
  EXPECT_EQ(DisplayWidth("a\tb"), 3u);
  // An invalid byte shows as one replacement character.
  EXPECT_EQ(DisplayWidth("a\xff"), AmbiguousIsWide() ? 3u : 2u);
}

// The codeset after the dot decides; a modifier such as "@euro" is ignored, and "UTF-8" and "utf8"
// give the same number. Zero is the result for a name without a codeset and for GB18030.
TEST(CodePageOfLocaleName, Codesets) {
  const std::pair<const char*, unsigned> cases[] = {
      {"ja_JP.SJIS", 932},
      {"ja_JP.Shift_JIS", 932},
      {"ja_JP.eucJP", 51932},
      {"zh_CN.GBK", 936},
      {"zh_CN.gb2312", 936},
      {"ko_KR.euc-kr", 949},
      {"zh_TW.Big5", 950},
      {"en_US.UTF-8", 65001},
      {"de_DE.utf8@euro", 65001},
      {"ja_JP", 0},
      {"C", 0},
      {"zh_CN.GB18030", 0},
  };
  for (const auto& [locale, want] : cases) EXPECT_EQ(CodePageOfLocaleName(locale), want) << locale;
}

}  // namespace
}  // namespace terminal
