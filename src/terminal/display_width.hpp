// The columns a text takes on a terminal.
#pragma once
#include <cstddef>
#include <string_view>

namespace terminal {

/// The columns `c` takes on a terminal; East Asian Ambiguous characters take
/// two when `ambiguous_wide` is set.
int RuneWidth(char32_t c, bool ambiguous_wide);

/// True when the console's output code page is a CJK one (932, 936, 949, 950,
/// 51932), under which East Asian Ambiguous characters show wide.
bool AmbiguousIsWide();

/// The columns `text` (UTF-8) takes on the console: colour sequences take
/// none, East Asian wide characters two.
size_t DisplayWidth(std::string_view text);

}  // namespace terminal
