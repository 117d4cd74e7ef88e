// The Cloud Foundry store: the Cloud Foundry file, loaded once and saved after
// every change.
#pragma once
#include <memory>
#include <string>

#include "config/cf_config_data.hpp"
#include "config/cf_config_interface.hpp"
#include "config/error_handler.hpp"
#include "config/locked_store.hpp"
#include "config/persistor.hpp"

namespace config {

/// The Cloud Foundry configuration store: loaded once on first use, saved
/// after every change, files of another format version read as empty.
class CFConfigStore : public CFConfig {
 public:
  /// A store over `persistor`. Asks only whether the file exists: a missing
  /// file starts with the community plug-in repository.
  CFConfigStore(std::shared_ptr<config::Persistor> persistor, ErrorHandler on_error);

  std::string APIEndpoint() override;
  std::string APIVersion() override;
  std::string AuthenticationEndpoint() override;
  void ClearSession() override;
  config::OrganizationFields CurrentOrganization() override;
  config::SpaceFields CurrentSpace() override;
  std::string DopplerEndpoint() override;
  bool HasAPIEndpoint() override;
  bool HasTargetedOrganization() override;
  bool HasTargetedSpace() override;
  bool IsLoggedIn() override;
  std::string LoggregatorEndpoint() override;
  std::string MinCFCLIVersion() override;
  std::string MinRecommendedCFCLIVersion() override;
  std::string RoutingAPIEndpoint() override;
  std::string SSHOAuthClient() override;
  void SetAPIEndpoint(const std::string& endpoint) override;
  void SetAPIVersion(const std::string& version) override;
  void SetAuthenticationEndpoint(const std::string& endpoint) override;
  void SetDopplerEndpoint(const std::string& endpoint) override;
  void SetLoggregatorEndpoint(const std::string& endpoint) override;
  void SetMinCFCLIVersion(const std::string& version) override;
  void SetMinRecommendedCFCLIVersion(const std::string& version) override;
  void SetOrganization(const config::OrganizationFields& org) override;
  void SetRoutingAPIEndpoint(const std::string& endpoint) override;
  void SetSSHOAuthClient(const std::string& client) override;
  void SetSpace(const config::SpaceFields& space) override;
  void SetUAAEndpoint(const std::string& endpoint) override;
  void SetUAARefreshToken(const std::string& token) override;
  void SetUAAToken(const std::string& token) override;
  std::string UAAEndpoint() override;
  std::string UAARefreshToken() override;
  std::string UAAToken() override;
  void UnsetAPI() override;
  std::string UserEmail() override;
  std::string UserGUID() override;
  std::string Username() override;

  /// The settings that the host configuration writes to both files.
  void SetSSLDisabled(bool disabled);
  void SetTrace(const std::string& trace);
  void SetColorEnabled(const std::string& enabled);
  void SetLocale(const std::string& locale);
  bool IsSSLDisabled();
  std::string Trace();
  std::string ColorEnabled();
  std::string Locale();

 private:
  template <typename T>
  T Field(T CFConfigData::*field);
  template <typename T>
  void SetField(T CFConfigData::*field, const T& value);

  LockedStore<CFConfigData> store_;
};

}  // namespace config
