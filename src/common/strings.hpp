#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// `text` cut at every `separator`, empty pieces kept: "a..b" gives
/// {"a", "", "b"}, and the empty text gives {""}.
std::vector<std::string> Split(std::string_view text, char separator);

}  // namespace common
