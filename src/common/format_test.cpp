/*
 * Checks the text helpers against fixed strings: verbs, widths and error markers of Sprintf, the
 * two float forms, and quoting. The Sprintf tables hold results computed while the table is built;
 * the float and quote tables hold inputs, and their loops make the call. The loops use EXPECT, so
 * one wrong row is reported and the following rows still run.
 */
#include "common/format.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace common {
namespace {

struct FormatCase {
  const char* name;
  // Owns its text, so a row does not depend on the lifetime of what Sprintf returned; the two
  // pointers refer to string literals.
  std::string got;
  const char* want;
};

TEST(Sprintf, VerbsAndMarkers) {
  // Misuse never throws here but shows up in the text. A verb without an argument gives MISSING,
  // leftover arguments are listed with their types after EXTRA, and a nil has no type, so it
  // stands there as a bare <nil>.
  const FormatCase cases[] = {
      {"plain text", Sprintf("no verbs"), "no verbs"},
      {"percent", Sprintf("100%%"), "100%"},
      {"text", Sprintf("%s and %v", {"a", std::string("b")}), "a and b"},
      {"integers", Sprintf("%d %v %d", {-3, 7u, 1LL << 40}), "-3 7 1099511627776"},
      {"bool", Sprintf("%v", {true}), "true"},
      {"error", Sprintf("x: %v", {Error("boom")}), "x: boom"},
      {"type", Sprintf("%T %T %T", {"s", 1, 1.5}), "string int float64"},
      {"named type", Sprintf("%T", {FormatArg(1).Named("int8")}), "int8"},
      {"quote", Sprintf("%q", {"a\"b\n\x01\xff"}), "\"a\\\"b\\n\\x01\\xff\""},
      {"quote unicode kept", Sprintf("%q", {"日本"}), "\"日本\""},
      {"quoted rune", Sprintf("%q", {65}), "'A'"},
      {"bad verb", Sprintf("%d", {"x"}), "%!d(string=x)"},
      {"bad verb on int", Sprintf("%s", {5}), "%!s(int=5)"},
      {"unknown verb", Sprintf("%z", {5}), "%!z(int=5)"},
      {"missing", Sprintf("%s-%d", {"a"}), "a-%!d(MISSING)"},
      {"extra", Sprintf("x", {"a", 2}), "x%!(EXTRA string=a, int=2)"},
      {"no verb", Sprintf("end %"), "end %!(NOVERB)"},
      {"width", Sprintf("[%5s|%-4d]", {"ab", 7}), "[   ab|7   ]"},
      {"nil", Sprintf("%v %s", {FormatArg(), FormatArg()}), "<nil> %!s(<nil>)"},
      {"extra nil", Sprintf("x", {FormatArg()}), "x%!(EXTRA <nil>)"},
      {"extra nil among others", Sprintf("%s", {"a", 1, FormatArg()}), "a%!(EXTRA int=1, <nil>)"},
      {"float", Sprintf("%v %v", {1e6, 123456789.5}), "1e+06 1.234567895e+08"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// A width counts characters, not bytes; a marker pads the value inside it and
// never the marker itself, MISSING or <nil>.
TEST(Sprintf, WidthCountsCharacters) {
  // Worked widths: "é" is two bytes but one character, so width 5 adds four blanks. For a bad verb
  // the padding goes inside the marker: "false" has five characters, so width 7 adds two blanks
  // after the equals sign.
  const FormatCase cases[] = {
      {"accented", Sprintf("[%5s]", {"é"}), "[    é]"},
      {"left", Sprintf("[%-4s]", {"日本"}), "[日本  ]"},
      {"wider than asked", Sprintf("[%2s]", {"été"}), "[été]"},
      {"invalid bytes count one each", Sprintf("[%4s]", {"\xff\xfe"}), "[  \xff\xfe]"},
      {"quoted", Sprintf("[%6q]", {"é"}), "[   \"é\"]"},
      {"type", Sprintf("[%8T]", {1}), "[     int]"},
      {"nil value", Sprintf("[%6v]", {FormatArg()}), "[ <nil>]"},
      {"bad verb", Sprintf("%7s", {false}), "%!s(bool=  false)"},
      {"bad verb left", Sprintf("%-3d", {"é"}), "%!d(string=é  )"},
      {"bad verb narrower", Sprintf("%2d", {"abc"}), "%!d(string=abc)"},
      {"missing", Sprintf("%20d"), "%!d(MISSING)"},
      {"bad verb on nil", Sprintf("%20s", {FormatArg()}), "%!s(<nil>)"},
      {"extra unpadded", Sprintf("%5s", {"a", "b"}), "    a%!(EXTRA string=b)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(ShortestFloat, GoDefaultForm) {
  // The rows sit on both sides of the switch to exponent form: 999999 and 0.0001 stay plain, 1e6
  // and 0.00001 do not.
  const std::pair<double, const char*> cases[] = {
      {3, "3"},
      {0.5, "0.5"},
      {1e21, "1e+21"},
      {1e20, "1e+20"},
      {-2.25, "-2.25"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.0 / 3, "0.3333333333333333"},
      {0, "0"},
      {123456789.5, "1.234567895e+08"},
      {1e6, "1e+06"},
      {123456, "123456"},
      {1234567, "1.234567e+06"},
      {-1e20, "-1e+20"},
      {999999, "999999"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  // Comparing text rather than numbers lets the NaN row match and tells -0 from 0.
  for (const auto& [value, want] : cases) EXPECT_EQ(ShortestFloat(value), want) << want;
  // With true the digits need only identify a float; 0.1f widened to double would otherwise need
  // many more than "0.1".
  EXPECT_EQ(ShortestFloat(0.1f, true), "0.1");
  EXPECT_EQ(ShortestFloat(16777216.0f, true), "1.6777216e+07");
  // The fixed form never uses an exponent and fills up with zeros after the shortest digits, hence
  // the trailing 000 two lines below.
  EXPECT_EQ(ShortestFixed(1e21), "1000000000000000000000");
  EXPECT_EQ(ShortestFixed(1e-7), "0.0000001");
  EXPECT_EQ(ShortestFixed(12345678901234567890.0), "12345678901234567000");
}

// Characters that are not printable (separators but the blank, format and
// control characters, private use, unassigned) are escaped; the rest is kept.
TEST(Quote, EscapesWhatIsNotPrintable) {
  const std::pair<const char*, const char*> cases[] = {
      {"\u00A0", "\"\\u00a0\""},
      {"\u00AD", "\"\\u00ad\""},
      {"a\u200Bb", "\"a\\u200bb\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""},
      {"\uFEFF", "\"\\ufeff\""},
      {"\u3000", "\"\\u3000\""},
      {"\uE000", "\"\\ue000\""},
      {"\u0378", "\"\\u0378\""},
      {"\U000F0000", "\"\\U000f0000\""},
      {"\U0010FFFF", "\"\\U0010ffff\""},
      {"\U000E0001", "\"\\U000e0001\""},
      {"\u0085", "\"\\u0085\""},
      {"a b\u00E9\u0301\u65E5\U0001F600\u20AC", "\"a b\u00E9\u0301\u65E5\U0001F600\u20AC\""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Quote(text), want) << want;
  // An integer under %q is a code point: single quotes, same escaping.
  EXPECT_EQ(Sprintf("%q", {0xA0}), "'\\u00a0'");
  EXPECT_EQ(Sprintf("%q", {0x10FFFF}), "'\\U0010ffff'");
}

}  // namespace
}  // namespace common
