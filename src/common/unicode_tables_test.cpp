#include "common/unicode_tables.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace common {
namespace {

// The tables are written from ICU at build time; every code point must still
// agree with ICU itself, or a generator fault shifts widths and case folds.
TEST(UnicodeTables, AgreeWithIcuForEveryCodePoint) {
  int mismatches = 0;
  for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    const auto cp = static_cast<char32_t>(c);
    const auto type = u_charType(c);
    const bool graphic = (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK |
                                              U_GC_P_MASK | U_GC_S_MASK)) != 0;
    const bool mark_or_format =
        type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR;
    const bool ambiguous = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH) == U_EA_AMBIGUOUS;
    const bool same =
        IsGraphicRune(cp) == graphic && IsMarkOrFormatRune(cp) == mark_or_format &&
        IsEastAsianAmbiguous(cp) == ambiguous &&
        SimpleFoldCase(cp) == static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)) &&
        SimpleLowerCase(cp) == static_cast<char32_t>(u_tolower(c));
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << c;
    }
  }
}

TEST(UnicodeTables, OutsideUnicodeNothingHolds) {
  for (const char32_t c : {char32_t{0x110000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}}) {
    EXPECT_FALSE(IsGraphicRune(c));
    EXPECT_FALSE(IsMarkOrFormatRune(c));
    EXPECT_FALSE(IsEastAsianAmbiguous(c));
    EXPECT_EQ(SimpleFoldCase(c), c);
    EXPECT_EQ(SimpleLowerCase(c), c);
  }
}

}  // namespace
}  // namespace common
