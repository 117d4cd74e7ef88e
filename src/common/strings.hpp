#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// `text` cut at every `separator`, empty pieces kept: "a..b" gives
/// {"a", "", "b"}, and the empty text gives {""}.
std::vector<std::string> Split(std::string_view text, char separator);

/// `text` with the control characters a terminal acts on shown as escapes:
/// `\a \b \f \r \v` by name, other C0 controls and DEL as `\x1b`, C1
/// controls (UTF-8) as `\u009b`. Line feed and tab stay, and so does a
/// carriage return right before a line feed (the end of a line elsewhere).
/// Whatever a server sends goes through this before it is shown.
std::string EscapeControls(std::string_view text);

}  // namespace common
