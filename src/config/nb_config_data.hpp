// The record of the core file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_fields.hpp"
#include "config/account.hpp"
#include "config/data_interface.hpp"
#include "config/plugin_repo.hpp"
#include "config/raw_data.hpp"
#include "config/resource_group.hpp"

namespace config {

/// The record of the core file.
struct NBConfigData : config::DataInterface {
  std::string APIEndpoint;
  std::string ConsoleEndpoint;
  std::string Region;
  std::string RegionID;
  std::string RegionType;
  std::string IAMEndpoint;
  std::string IAMToken;
  std::string IAMRefreshToken;
  config::Account Account;
  config::ResourceGroup ResourceGroup;
  std::optional<std::vector<config::PluginRepo>> PluginRepos;
  bool SSLDisabled = false;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  int64_t HTTPTimeout = 0;
  std::string CLIInfoEndpoint;
  bool CheckCLIVersionDisabled = false;
  bool UsageStatsDisabled = false;
  std::string SDKVersion;

  /// The file as last read or written; not a field of the file.
  RawData Raw;

  /// The file's layout, keys in the order they are written.
  static constexpr auto Fields() {
    using common::Key;
    using D = NBConfigData;
    return std::tuple{Key("APIEndpoint", &D::APIEndpoint),
                      Key("ConsoleEndpoint", &D::ConsoleEndpoint),
                      Key("Region", &D::Region),
                      Key("RegionID", &D::RegionID),
                      Key("RegionType", &D::RegionType),
                      Key("IAMEndpoint", &D::IAMEndpoint),
                      Key("IAMToken", &D::IAMToken),
                      Key("IAMRefreshToken", &D::IAMRefreshToken),
                      Key("Account", &D::Account),
                      Key("ResourceGroup", &D::ResourceGroup),
                      Key("PluginRepos", &D::PluginRepos),
                      Key("SSLDisabled", &D::SSLDisabled),
                      Key("Locale", &D::Locale),
                      Key("Trace", &D::Trace),
                      Key("ColorEnabled", &D::ColorEnabled),
                      Key("HTTPTimeout", &D::HTTPTimeout),
                      Key("CLIInfoEndpoint", &D::CLIInfoEndpoint),
                      Key("CheckCLIVersionDisabled", &D::CheckCLIVersionDisabled),
                      Key("UsageStatsDisabled", &D::UsageStatsDisabled),
                      Key("SDKVersion", &D::SDKVersion)};
  }

  /// The file's bytes, keys in declared order; `Raw` becomes what is written.
  common::Result<std::string> Marshal() override;
  /// Decodes the fields over their values, then takes the whole object as
  /// `Raw`. When a field fails to decode, `Raw` is left as it was.
  common::Error Unmarshal(std::string_view bytes) override;
};

}  // namespace config
