// The record of the Cloud Foundry file and its format version.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_fields.hpp"
#include "config/data_interface.hpp"
#include "config/organization_fields.hpp"
#include "config/plugin_repo.hpp"
#include "config/raw_data.hpp"
#include "config/space_fields.hpp"

namespace config {

/// The format version every save writes; files of another version are read as empty.
inline constexpr int64_t kCFConfigVersion = 3;
/// Name and address of the default plug-in repository of the Cloud Foundry side.
inline constexpr const char* kCFCommunityRepoName = "CF-Community";
inline constexpr const char* kCFCommunityRepoURL = "https://plugins.cloudfoundry.org";

/// The record of the Cloud Foundry configuration file. A default-constructed
/// record is the empty one (no client, no repositories).
struct CFConfigData : config::DataInterface {
  int64_t ConfigVersion = 0;
  std::string Target;
  std::string APIVersion;
  std::string AuthorizationEndpoint;
  std::string LoggregatorEndpoint;
  std::string DopplerEndpoint;
  std::string UaaEndpoint;
  std::string RoutingAPIEndpoint;
  std::string AccessToken;
  std::string RefreshToken;
  std::string UAAOAuthClient;
  std::string UAAOAuthClientSecret;
  std::string SSHOAuthClient;
  config::OrganizationFields OrganizationFields;
  config::SpaceFields SpaceFields;
  bool SSLDisabled = false;
  uint64_t AsyncTimeout = 0;
  std::string Trace;
  std::string ColorEnabled;
  std::string Locale;
  std::optional<std::vector<config::PluginRepo>> PluginRepos;
  std::string MinCLIVersion;
  std::string MinRecommendedCLIVersion;

  /// The file as last read or written; not a field of the file.
  RawData Raw;

  /// The file's layout, keys in the order they are written.
  static constexpr auto Fields() {
    using common::Key;
    using D = CFConfigData;
    return std::tuple{Key("ConfigVersion", &D::ConfigVersion),
                      Key("Target", &D::Target),
                      Key("APIVersion", &D::APIVersion),
                      Key("AuthorizationEndpoint", &D::AuthorizationEndpoint),
                      Key("LoggregatorEndpoint", &D::LoggregatorEndpoint),
                      Key("DopplerEndpoint", &D::DopplerEndpoint),
                      Key("UaaEndpoint", &D::UaaEndpoint),
                      Key("RoutingAPIEndpoint", &D::RoutingAPIEndpoint),
                      Key("AccessToken", &D::AccessToken),
                      Key("RefreshToken", &D::RefreshToken),
                      Key("UAAOAuthClient", &D::UAAOAuthClient),
                      Key("UAAOAuthClientSecret", &D::UAAOAuthClientSecret),
                      Key("SSHOAuthClient", &D::SSHOAuthClient),
                      Key("OrganizationFields", &D::OrganizationFields),
                      Key("SpaceFields", &D::SpaceFields),
                      Key("SSLDisabled", &D::SSLDisabled),
                      Key("AsyncTimeout", &D::AsyncTimeout),
                      Key("Trace", &D::Trace),
                      Key("ColorEnabled", &D::ColorEnabled),
                      Key("Locale", &D::Locale),
                      Key("PluginRepos", &D::PluginRepos),
                      Key("MinCLIVersion", &D::MinCLIVersion),
                      Key("MinRecommendedCLIVersion", &D::MinRecommendedCLIVersion)};
  }

  /// Stamps ConfigVersion 3 (in memory too) and gives the file's bytes;
  /// `Raw` becomes what is written.
  common::Result<std::string> Marshal() override;
  /// Decodes the fields over their values. A file of version 3 also becomes
  /// `Raw`; a file of any other version empties the record (without failing)
  /// and `Raw` becomes what a save of the empty record would write.
  common::Error Unmarshal(std::string_view bytes) override;
};

}  // namespace config
