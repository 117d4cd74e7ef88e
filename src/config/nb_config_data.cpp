#include "config/nb_config_data.hpp"

namespace core_config {

common::Result<std::string> NBConfigData::Marshal() {
  raw.value = json_fields::Encode(*this);
  common::Result<std::string> out;
  out.err = json_write::Write(raw.value, json_fields::kPretty, &out.value);
  return out;
}

common::Error NBConfigData::Unmarshal(std::string_view bytes) {
  auto parsed = json_fields::Parse(bytes);
  if (parsed.err) return parsed.err;
  if (auto err = json_fields::Decode(parsed.value, *this)) return err;
  return raw.Take(std::move(parsed.value));
}

}  // namespace core_config
