// Decolorize strips colour sequences so that text can be measured; on any
// bytes it must remove exactly what the colour pattern matches.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "terminal/color.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string plain = terminal::Decolorize(text);

  // The pattern the hand-written matcher stands for, as a slow reference.
  static const std::regex kColor("\x1b\\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K]");
  const std::string expected = std::regex_replace(text, kColor, "");
  if (plain != expected) {
    std::fprintf(stderr, "Decolorize kept or removed the wrong bytes\n");
    std::abort();
  }
  return 0;
}
