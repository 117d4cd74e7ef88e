/*
 * Turns the core record into JSON text and back, keeping in `Raw` the object behind it so that
 * token saves can change single keys.
 */
#include "config/nb_config_data.hpp"

namespace config {

common::Result<std::string> NBConfigData::Marshal() {
  Raw.Value = common::Encode(*this);
  common::Result<std::string> out;
  out.Err = common::Write(Raw.Value, common::kPretty, &out.Value);
  return out;
}

common::Error NBConfigData::Unmarshal(std::string_view bytes) {
  auto parsed = common::Parse(bytes);
  if (parsed.Err) return parsed.Err;
  if (auto err = common::Decode(parsed.Value, *this)) return err;
  return Raw.Take(std::move(parsed.Value));
}

}  // namespace config
