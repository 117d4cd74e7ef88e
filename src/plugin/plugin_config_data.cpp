#include "plugin/plugin_config_data.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace plugin {
namespace {

// Numbers in the file are read as 64-bit floats, whatever their notation;
// one beyond the float range stays as it was written.
void NumbersToFloat(common::Json& value) {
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

PluginConfigData::PluginConfigData()
    : config::RawData("a map of configuration values", NumbersToFloat) {}

}  // namespace plugin
