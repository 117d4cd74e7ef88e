#include "terminal/display_width.hpp"

#include <string>

#include "common/unicode_lookup.hpp"
#include "common/unicode_tables.hpp"
#include "common/utf8.hpp"
#include "terminal/color.hpp"
#include "terminal/console.hpp"

namespace terminal {
namespace {

// The wide ranges of the classic wcwidth, sorted; emoji and later additions are not in it.
constexpr common::Range kWide[] = {
    {0x1100, 0x115F}, {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3040, 0xA4CF},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

bool IsZeroWidth(char32_t c) {
  // Hangul medial vowels and final consonants join the preceding syllable.
  if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0x200B && c <= 0x200F)) return true;
  // The soft hyphen is a format character that terminals show.
  if (c == 0x00AD) return false;
  return common::IsMarkOrFormatRune(c);
}

}  // namespace

int RuneWidth(char32_t c, bool ambiguous_wide) {
  if (c == 0) return 0;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 1;
  if (IsZeroWidth(c)) return 0;
  if (ambiguous_wide && common::IsEastAsianAmbiguous(c)) return 2;
  if (common::InRanges(kWide, c)) return 2;
  return 1;
}

bool AmbiguousIsWide() {
  switch (OutputCodePage()) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 51932:
      return true;
    default:
      return false;
  }
}

size_t DisplayWidth(std::string_view text) {
  const std::string plain = Decolorize(text);
  const bool ambiguous_wide = AmbiguousIsWide();
  size_t width = 0;
  // An invalid byte counts as the replacement character.
  for (size_t i = 0; i < plain.size();) {
    width += static_cast<size_t>(RuneWidth(common::NextCodePoint(plain, i), ambiguous_wide));
  }
  return width;
}

}  // namespace terminal
