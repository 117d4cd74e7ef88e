// A Cloud Foundry space.
#pragma once
#include <string>

#include "common/json_fields.hpp"

namespace config {

/// A Cloud Foundry space.
struct SpaceFields {
  std::string GUID;
  std::string Name;
  bool AllowSSH = false;

  bool operator==(const SpaceFields&) const = default;
  /// JSON layout.
  static constexpr auto Fields() {
    using common::Key;
    return std::tuple{Key("GUID", &SpaceFields::GUID), Key("Name", &SpaceFields::Name),
                      Key("AllowSSH", &SpaceFields::AllowSSH)};
  }
};

}  // namespace config
