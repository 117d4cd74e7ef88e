// Small text helpers: splitting, the trim rules, and the escaping of terminal
// controls.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// `text` cut at every `separator`, empty pieces kept: "a..b" gives
/// {"a", "", "b"}, and the empty text gives {""}.
std::vector<std::string> Split(std::string_view text, char separator);

/// `text` without the ASCII blanks (space, \t \n \v \f \r) at its ends.
std::string_view TrimAsciiSpace(std::string_view text);

/// `text` without the white space at its ends as Unicode defines it (UTF-8):
/// the ASCII blanks, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028,
/// U+2029, U+202F, U+205F and U+3000.
std::string_view TrimUnicodeSpace(std::string_view text);

/// `text` with the control characters a terminal acts on shown as escapes:
/// `\a \b \f \r \v` by name, other C0 controls and DEL as `\x1b`, C1
/// controls (UTF-8) as `\u009b`. Line feed and tab stay, and so does a
/// carriage return right before a line feed (the end of a line elsewhere).
/// Whatever a server sends goes through this before it is shown.
std::string EscapeControls(std::string_view text);

}  // namespace common
