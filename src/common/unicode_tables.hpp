// Unicode character properties from tables written from ICU at build time.
#pragma once

namespace common {

// Unicode character properties from tables written from ICU at build time,
// so that the program needs no ICU library at run time. Code points outside
// Unicode have none of the properties and map to themselves.

/// Whether `c` is a letter, mark, number, punctuation or symbol.
bool IsGraphicRune(char32_t c);

/// Whether `c` is a non-spacing or enclosing mark or a format character.
bool IsMarkOrFormatRune(char32_t c);

/// Whether `c` is East Asian Ambiguous (wide only under a CJK codeset).
bool IsEastAsianAmbiguous(char32_t c);

/// The simple case folding of `c` (default mapping).
char32_t SimpleFoldCase(char32_t c);

/// The simple lower case of `c`.
char32_t SimpleLowerCase(char32_t c);

}  // namespace common
