// Table columns and prompts are laid out by the display width of texts from
// servers and users; any bytes must measure without crashing, and colouring a
// text must not change its width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/color.hpp"
#include "terminal/display_width.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool colors_on = [] {
    terminal::UserAskedForColors = "true";
    terminal::InitColorSupport();
    return terminal::ColorsEnabled();
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t width = terminal::DisplayWidth(text);
  // Every byte takes at most two columns, even one that decodes to nothing.
  if (width > 2 * size) std::abort();
  if (colors_on && terminal::DisplayWidth(terminal::FailureColor(text)) != width) std::abort();
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    char32_t c = 0;
    for (size_t k = 0; k < 4; ++k) c = c << 8 | data[i + k];
    (void)terminal::RuneWidth(c, true);
    (void)terminal::RuneWidth(c, false);
  }
  return 0;
}
