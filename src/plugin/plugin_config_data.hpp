#pragma once
#include <map>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "config/data_interface.hpp"
#include "plugin/config_value.hpp"

namespace plugin {

/// The values of the plug-in configuration store and their file form: one
/// JSON object, two-space indent, keys in ascending byte order at every level.
class PluginConfigData : public config::DataInterface {
 public:
  /// Key to value; a null value counts as absent but is kept and written.
  std::map<std::string, ConfigValue> values;

  /// The whole map as the file's bytes; fails on a number that is not finite.
  common::Result<std::string> Marshal() override;
  /// Merges the object in `bytes` into the map, every number as a 64-bit
  /// float but one beyond the float range, which is kept as written.
  common::Error Unmarshal(std::string_view bytes) override;
};

}  // namespace plugin
