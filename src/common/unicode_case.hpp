// Comparing and lower-casing text without regard to case, as Unicode folds it.
#pragma once
#include <string>
#include <string_view>

namespace common {

/// Whether `a` and `b` are equal under Unicode simple case folding, code point
/// by code point ("K", "k" and the Kelvin sign are one letter). Bytes that are
/// not valid UTF-8 count as U+FFFD.
bool EqualFold(std::string_view a, std::string_view b);

/// `text` with every code point mapped to its simple lower case; bytes that
/// are not valid UTF-8 become U+FFFD.
std::string ToLower(std::string_view text);

}  // namespace common
