// A Cloud Foundry organisation, as the Cloud Foundry file stores it.
#pragma once
#include <string>

#include "common/json_fields.hpp"
#include "config/quota_fields.hpp"

namespace config {

/// A Cloud Foundry organisation.
struct OrganizationFields {
  std::string GUID;
  std::string Name;
  QuotaFields QuotaDefinition;

  bool operator==(const OrganizationFields&) const = default;
  /// JSON layout.
  static constexpr auto Fields() {
    using common::Key;
    using O = OrganizationFields;
    return std::tuple{Key("GUID", &O::GUID), Key("Name", &O::Name),
                      Key("QuotaDefinition", &O::QuotaDefinition)};
  }
};

}  // namespace config
