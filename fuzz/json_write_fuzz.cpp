// Whatever JSON a server or a file holds must serialise back without crashing.
#include <cstddef>
#include <cstdint>

#include "common/json_write.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto value = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;
  std::string out;
  (void)common::Write(value, {.Pretty = true, .KeyOrder = common::KeyOrder::kSorted}, &out);
  (void)common::Write(value, {}, &out);
  return 0;
}
