// The quota of a Cloud Foundry organisation.
#pragma once
#include <cstdint>
#include <string>

#include "common/json_fields.hpp"

namespace config {

/// The quota of a Cloud Foundry organisation, stored under the platform's own keys.
struct QuotaFields {
  std::string GUID;
  std::string Name;
  int64_t MemoryLimitInMB = 0;
  int64_t InstanceMemoryLimitInMB = 0;
  int64_t RoutesLimit = 0;
  int64_t ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
  int64_t AppInstanceLimit = 0;

  bool operator==(const QuotaFields&) const = default;
  /// JSON layout.
  static constexpr auto Fields() {
    using common::Key;
    using Q = QuotaFields;
    return std::tuple{common::KeyOmitEmpty("guid", &Q::GUID),
                      Key("name", &Q::Name),
                      Key("memory_limit", &Q::MemoryLimitInMB),
                      Key("instance_memory_limit", &Q::InstanceMemoryLimitInMB),
                      Key("total_routes", &Q::RoutesLimit),
                      Key("total_services", &Q::ServicesLimit),
                      Key("non_basic_services_allowed", &Q::NonBasicServicesAllowed),
                      Key("app_instance_limit", &Q::AppInstanceLimit)};
  }
};

}  // namespace config
