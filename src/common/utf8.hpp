// UTF-8: sequence lengths, code points, and the repair of invalid text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace common {

/// Length of the valid UTF-8 sequence that starts at `text[i]` (1 for ASCII),
/// or 0 when no valid sequence starts there (stray, overlong, surrogate bytes).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

/// The code point at `text[i]`, advancing `i` past it; a byte that starts no
/// valid sequence gives U+FFFD and advances by one.
char32_t NextCodePoint(std::string_view text, std::size_t& i);

/// The number of characters in `text`; a byte that starts no valid sequence
/// counts as one.
std::size_t CodePointCount(std::string_view text);

/// Appends the UTF-8 encoding of `cp`.
void AppendUtf8(std::string& out, char32_t cp);

/// `text` with every byte that belongs to no valid sequence replaced by U+FFFD,
/// the way the host's JSON reader takes such bytes.
std::string ToValidUtf8(std::string_view text);

}  // namespace common
