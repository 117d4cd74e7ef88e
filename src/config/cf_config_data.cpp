#include "config/cf_config_data.hpp"

namespace config {

common::Result<std::string> CFConfigData::Marshal() {
  ConfigVersion = kCFConfigVersion;
  Raw.Value = common::Encode(*this);
  common::Result<std::string> out;
  out.Err = common::Write(Raw.Value, common::kPretty, &out.Value);
  return out;
}

common::Error CFConfigData::Unmarshal(std::string_view bytes) {
  auto parsed = common::Parse(bytes);
  if (parsed.Err) return parsed.Err;
  if (auto err = common::Decode(parsed.Value, *this)) return err;
  if (ConfigVersion == kCFConfigVersion) return Raw.Take(std::move(parsed.Value));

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
