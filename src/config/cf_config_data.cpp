#include "config/cf_config_data.hpp"

namespace config {

common::Result<std::string> CFConfigData::Marshal() {
  ConfigVersion = kCFConfigVersion;
  Raw.Value = common::Encode(*this);
  common::Result<std::string> out;
  out.err = common::Write(Raw.Value, common::kPretty, &out.value);
  return out;
}

common::Error CFConfigData::Unmarshal(std::string_view bytes) {
  auto parsed = common::Parse(bytes);
  if (parsed.err) return parsed.err;
  if (auto err = common::Decode(parsed.value, *this)) return err;
  if (ConfigVersion == kCFConfigVersion) return Raw.Take(std::move(parsed.value));

  // Another format: nothing of it is used, and the file stays as it is until
  // the next save replaces it.
  CFConfigData empty;
  empty.ConfigVersion = kCFConfigVersion;
  common::Json written = common::Encode(empty);
  *this = CFConfigData();
  Raw.Value = std::move(written);
  return {};
}

}  // namespace config
