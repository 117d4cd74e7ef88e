// The formatter takes formats from translations and callers; any byte string
// must format without crashing or running away.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t cut = size / 2;
  const std::string_view format = text.substr(0, cut);
  const std::string_view arg = text.substr(cut);
  double d = 0;
  for (size_t i = 0; i < arg.size() && i < 8; ++i)
    reinterpret_cast<uint8_t*>(&d)[i] = static_cast<uint8_t>(arg[i]);
  (void)common::Sprintf(format, {arg, static_cast<int64_t>(size) - 7, d, static_cast<float>(d),
                                 true, common::Error(std::string(arg)), common::FormatArg()});
  (void)common::Quote(text);
  (void)common::ShortestFloat(d);
  return 0;
}
