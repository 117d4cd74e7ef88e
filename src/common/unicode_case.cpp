/*
 * Compares and lower-cases UTF-8 text by decoding one code point at a time and mapping it through
 * the Unicode tables.
 */
#include "common/unicode_case.hpp"

#include "common/unicode_tables.hpp"
#include "common/utf8.hpp"

namespace common {

bool EqualFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = NextCodePoint(a, i);
    const char32_t cb = NextCodePoint(b, j);
    if (ca == cb) continue;
    if (SimpleFoldCase(ca) != SimpleFoldCase(cb)) {
      return false;
    }
  }
  // Both must be used up: "a" against "ab" leaves the loop with j at 1 of 2.
  return i == a.size() && j == b.size();
}

std::string ToLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    AppendUtf8(out, SimpleLowerCase(NextCodePoint(text, i)));
  }
  return out;
}

}  // namespace common
