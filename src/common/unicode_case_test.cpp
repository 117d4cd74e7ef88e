#include "common/unicode_case.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(UnicodeCase, EqualFoldUsesSimpleFolding) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"CF-Community", "cf-community", true},
      {"kelvin", "\u212Aelvin", true},  // Kelvin sign
      {"s", "\u017F", true},            // long s
      {"Ärger", "äRGER", true},
      {"ΣΑΣ", "σας", true},          // final sigma folds with sigma
      {"straße", "STRASSE", false},  // full folding only
      {"a", "ab", false},
      {"", "", true},
      {"\xff", "\xfe", true},  // both invalid, both U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(UnicodeCase, ToLowerMapsEachCodePoint) {
  EXPECT_EQ(ToLower("CF-Community"), "cf-community");
  EXPECT_EQ(ToLower("ÄÖÜ \u212A"), "äöü k");
  EXPECT_EQ(ToLower("a\xff"), "a\uFFFD");
}

}  // namespace
}  // namespace common
