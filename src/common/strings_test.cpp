/*
 * Checks splitting, both trim rules and the escaping of controls against exact results, mostly
 * through tables whose rows hold an input and what it must become.
 */
#include "common/strings.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Split, KeepsEmptyPieces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split("", '.'), V{""});
  EXPECT_EQ(Split("abc", '.'), V{"abc"});
  EXPECT_EQ(Split("a..b", '.'), (V{"a", "", "b"}));
  // Separators at both ends give an empty piece on each side.
  EXPECT_EQ(Split(".a.", '.'), (V{"", "a", ""}));
  EXPECT_EQ(Split("x\ny", '\n'), (V{"x", "y"}));
}

TEST(Trim, EachRuleTakesItsOwnBlanks) {
  const struct {
    // One input and its two results, so that a row shows where the ASCII and the Unicode rule
    // part.
    std::string_view text, ascii, unicode;
  } cases[] = {
      {"", "", ""},
      {" \t\n\v\f\r", "", ""},
      {" a b\t", "a b", "a b"},
      {"\r\nline\r\n", "line", "line"},
      // No-break, ideographic and line-separator spaces are blanks only to Unicode.
      {"\u00a0name\u3000", "\u00a0name\u3000", "name"},
      {" \u2028 x \u2029\u0085", "\u2028 x \u2029\u0085", "x"},
      // A character that merely starts like a space stays whole.
      {"\u00a9 x \u00a9", "\u00a9 x \u00a9", "\u00a9 x \u00a9"},
      {"\u200bzero width", "\u200bzero width", "\u200bzero width"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimAsciiSpace(c.text), c.ascii) << c.text;
    EXPECT_EQ(TrimUnicodeSpace(c.text), c.unicode) << c.text;
  }
}

TEST(EscapeControls, ShowsWhatATerminalWouldActOn) {
  const struct {
    // A literal turned into a string_view ends at its first nul, so the row that contains one
    // gives its length of 8. The C1 row splits its literal because a hex escape would otherwise
    // take the digits "31" as its own.
    std::string_view text, shown;
  } cases[] = {
      {"plain text, tabs\tand lines\n", "plain text, tabs\tand lines\n"},
      {"title \x1b]0;owned\x07 clear \x1b[2J", "title \\x1b]0;owned\\a clear \\x1b[2J"},
      {"\b\f\v\x7f", "\\b\\f\\v\\x7f"},
      {"ends a line\r\n", "ends a line\r\n"},
      {"returns\rover", "returns\\rover"},
      {"trailing\r", "trailing\\r"},
      {std::string_view("nul\0byte", 8), "nul\\x00byte"},
      {"C1 \xc2\x9b"
       "31m and \xc2\x80",
       "C1 \\u009b31m and \\u0080"},
      {"not C1: \xc2\xa0 \xc3\xa9 \xe2\x82\xac", "not C1: \xc2\xa0 \xc3\xa9 \xe2\x82\xac"},
      {"lone \xc2", "lone \xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace common
