// The targeted account, as the core file stores it.
#pragma once
#include <string>

#include "common/json_fields.hpp"

namespace config {

/// A Kestrix Cloud account.
struct Account {
  std::string GUID;
  std::string Name;
  std::string Owner;

  bool operator==(const Account&) const = default;
  /// JSON layout.
  static constexpr auto Fields() {
    using common::Key;
    return std::tuple{Key("GUID", &Account::GUID), Key("Name", &Account::Name),
                      Key("Owner", &Account::Owner)};
  }
};

}  // namespace config
