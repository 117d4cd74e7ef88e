#include "config/cf_config_data.hpp"

namespace core_config {

common::Result<std::string> CFConfigData::Marshal() {
  ConfigVersion = kCFConfigVersion;
  raw.value = json_fields::Encode(*this);
  common::Result<std::string> out;
  out.err = json_write::Write(raw.value, json_fields::kPretty, &out.value);
  return out;
}

common::Error CFConfigData::Unmarshal(std::string_view bytes) {
  auto parsed = json_fields::Parse(bytes);
  if (parsed.err) return parsed.err;
  if (auto err = json_fields::Decode(parsed.value, *this)) return err;
  if (ConfigVersion == kCFConfigVersion) return raw.Take(std::move(parsed.value));

  // Another format: nothing of it is used, and the file stays as it is until
  // the next save replaces it.
  CFConfigData empty;
  empty.ConfigVersion = kCFConfigVersion;
  json_fields::Json written = json_fields::Encode(empty);
  *this = CFConfigData();
  raw.value = std::move(written);
  return {};
}

}  // namespace core_config
