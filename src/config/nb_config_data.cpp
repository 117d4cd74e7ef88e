#include "config/nb_config_data.hpp"

namespace config {

common::Result<std::string> NBConfigData::Marshal() {
  Raw.Value = common::Encode(*this);
  common::Result<std::string> out;
  out.err = common::Write(Raw.Value, common::kPretty, &out.value);
  return out;
}

common::Error NBConfigData::Unmarshal(std::string_view bytes) {
  auto parsed = common::Parse(bytes);
  if (parsed.err) return parsed.err;
  if (auto err = common::Decode(parsed.value, *this)) return err;
  return Raw.Take(std::move(parsed.value));
}

}  // namespace config
