/*
 * Checks the four conversions and the kind names, mostly with tables that pair a JSON value with
 * the expected optional result, where nullopt means that the value has no such form. The tables
 * concentrate on boundaries: the ends of the 64-bit range, overflow against underflow, and texts
 * that are almost valid. The tests share no state, and a failing table row prints its input as
 * JSON.
 */
#include "plugin/config_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plugin {
namespace {

using J = ConfigValue;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The large and tiny numbers pin the layout without exponent: the shortest digits that read back
// come first, then zeros, so 12345678901234567890.0 ends in 000. Integers are wrapped in J with an
// explicit type to fix how they are stored.
TEST(ConvertToString, TextsBooleansAndNumbers) {
  const std::pair<J, std::optional<std::string>> cases[] = {
      {"abc", "abc"},
      {"", ""},
      {true, "true"},
      {false, "false"},
      {1.0, "1"},
      {2.5, "2.5"},
      {-0.1, "-0.1"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {1e300, std::string("1").append(300, '0')},
      {12345678901234567890.0, "12345678901234567000"},
      {5e-324, std::string("0.").append(323, '0').append("5")},
      {123456789.125, "123456789.125"},
      {kInf, "+Inf"},
      {J(int64_t{-7}), "-7"},
      {J(uint64_t{18446744073709551615u}), "18446744073709551615"},
      {J::array({"a"}), std::nullopt},
      {J::object(), std::nullopt},
      {J(), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    // JSON has no infinity, so that row would print as null.
    EXPECT_EQ(ConvertToString(value), expected) << value.dump();
  }
}

TEST(ConvertToBool, BooleansAndTheirTexts) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(ConvertToBool(yes), true) << yes;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(ConvertToBool(no), false) << no;
  }
  EXPECT_EQ(ConvertToBool(true), true);
  EXPECT_EQ(ConvertToBool(false), false);
  // Near misses: another letter case, a leading blank, an empty text, and numbers, which are not
  // read as booleans.
  for (const J& other : {J("yes"), J("tRUE"), J(" true"), J(""), J(1.0), J(0.0), J::array()}) {
    EXPECT_EQ(ConvertToBool(other), std::nullopt) << other.dump();
  }
}

// 2^63 fails while -2^63 is the smallest integer and passes. 0x1p62 + 0.5 is already 0x1p62 before
// the conversion, since doubles of that size lie 1024 apart. "0b101" fails because its leading 0
// selects octal, where b is no digit.
TEST(ConvertToInt, NumbersTruncateAndTextsTakeBasePrefixes) {
  const std::pair<J, std::optional<int64_t>> cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {3.0, 3},
      {-0.5, 0},
      {0x1p63, std::nullopt},  // one past the largest integer
      {-0x1p63, std::numeric_limits<int64_t>::min()},
      {0x1p62 + 0.5, int64_t{1} << 62},
      {1e300, std::nullopt},
      {kInf, std::nullopt},
      {std::nan(""), std::nullopt},
      {J(int64_t{-42}), -42},
      {J(uint64_t{1} << 63), std::nullopt},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"0x10", 16},
      {"0X1f", 31},
      {"-0x10", -16},
      {"010", 8},
      {"0", 0},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"0x8000000000000000", std::nullopt},
      {"08", std::nullopt},
      {"0x", std::nullopt},
      {"0b101", std::nullopt},
      {"1_000", std::nullopt},
      {"2.5", std::nullopt},
      {" 1", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {true, std::nullopt},
      {J::array({1}), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(ConvertToInt(value), expected) << value.dump();
  }
}

// "1e400" is out of range, but "1e-400" reads as zero. "0x1p3" fails because the scan stops at the
// x.
TEST(ConvertToFloat, NumbersAndDecimalTexts) {
  const std::pair<J, std::optional<double>> cases[] = {
      {2.5, 2.5},
      {J(int64_t{-3}), -3.0},
      {"3", 3.0},
      {"-2.5e3", -2500.0},
      {"+.5", 0.5},
      {"1.", 1.0},
      {"1E-2", 0.01},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"+INF", kInf},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {"1e-400", 0.0},
      {"0e999999999999", 0.0},
      {"infinit", std::nullopt},
      {"0x1p3", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1,5", std::nullopt},
      {true, std::nullopt},
      {J::object(), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(ConvertToFloat(value), expected) << value.dump();
  }
  // Not-a-number is unequal to itself, so it cannot stand in the table above; the ASSERT guards
  // the dereference.
  for (const char* nan : {"nan", "NaN", "NAN"}) {
    auto v = ConvertToFloat(nan);
    ASSERT_TRUE(v) << nan;
    EXPECT_TRUE(std::isnan(*v));
  }
  // The sign is still attached when the text is compared with "nan", and what follows it has no
  // digits.
  EXPECT_EQ(ConvertToFloat("-nan"), std::nullopt);
}

TEST(KindName, NamesTheJsonKinds) {
  EXPECT_EQ(KindName(true), "bool");
  EXPECT_EQ(KindName(1.5), "float64");
  EXPECT_EQ(KindName("x"), "string");
  EXPECT_EQ(KindName(J::array()), "[]interface {}");
  EXPECT_EQ(KindName(J::object()), "map[string]interface {}");
  EXPECT_EQ(KindName(J(int64_t{1})), "int64");
}

}  // namespace
}  // namespace plugin
