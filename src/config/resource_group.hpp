// A resource group of an account.
#pragma once
#include <string>

#include "common/json_fields.hpp"

namespace config {

/// A resource group of an account.
struct ResourceGroup {
  std::string GUID;
  std::string Name;
  std::string State;
  bool Default = false;
  std::string QuotaID;

  bool operator==(const ResourceGroup&) const = default;
  /// JSON layout.
  static constexpr auto Fields() {
    using common::Key;
    return std::tuple{Key("GUID", &ResourceGroup::GUID), Key("Name", &ResourceGroup::Name),
                      Key("State", &ResourceGroup::State), Key("Default", &ResourceGroup::Default),
                      Key("QuotaID", &ResourceGroup::QuotaID)};
  }
};

}  // namespace config
