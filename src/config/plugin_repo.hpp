// A repository that plug-ins are installed from.
#pragma once
#include <string>

#include "common/json_fields.hpp"

namespace config {

/// A repository that plug-ins are installed from.
struct PluginRepo {
  std::string Name;
  std::string URL;

  bool operator==(const PluginRepo&) const = default;
  /// JSON layout.
  static constexpr auto Fields() {
    using common::Key;
    return std::tuple{Key("Name", &PluginRepo::Name), Key("URL", &PluginRepo::URL)};
  }
};

}  // namespace config
