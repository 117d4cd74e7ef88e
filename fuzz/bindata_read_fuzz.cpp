// The carried catalogues are gzip streams; the reader must turn any bytes
// into their content or an error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "i18n/resources/resources.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)i18n::BindataRead(bytes, "i18n/resources/en_US.all.json");
  return 0;
}
