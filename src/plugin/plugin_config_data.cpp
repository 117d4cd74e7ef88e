#include "plugin/plugin_config_data.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/json_fields.hpp"
#include "common/json_write.hpp"

namespace plugin {
namespace {

// Numbers in the file are read as 64-bit floats, whatever their notation;
// one beyond the float range stays as it was written.
void NumbersToFloat(ConfigValue& value) {
  if (const auto literal = common::AsNumberLiteral(value); !literal.empty()) {
    const double v = std::strtod(std::string(literal).c_str(), nullptr);
    if (std::isfinite(v)) value = v;  // "-0"
  } else if (value.is_number_integer()) {
    value = value.is_number_unsigned() ? static_cast<double>(value.get<uint64_t>())
                                       : static_cast<double>(value.get<int64_t>());
  } else if (value.is_structured()) {
    for (auto& item : value) NumbersToFloat(item);
  }
}

}  // namespace

common::Result<std::string> PluginConfigData::Marshal() {
  ConfigValue object = ConfigValue::object();
  for (const auto& [key, value] : values) object[key] = value;
  std::string out;
  if (auto err = common::Write(object, common::kPrettySorted, &out)) return {{}, err};
  return {std::move(out), {}};
}

common::Error PluginConfigData::Unmarshal(std::string_view bytes) {
  auto doc = common::Parse(bytes);
  if (doc.err) return doc.err;
  // A document of null leaves the map as it is.
  if (doc.value.is_null()) return {};
  if (!doc.value.is_object()) {
    return common::Error("json: cannot unmarshal " + std::string(doc.value.type_name()) +
                         " into a map of configuration values");
  }
  for (auto it = doc.value.begin(); it != doc.value.end(); ++it) {
    NumbersToFloat(it.value());
    values.insert_or_assign(it.key(), std::move(it.value()));
  }
  return {};
}

}  // namespace plugin
