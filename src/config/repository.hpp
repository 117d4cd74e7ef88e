// The host configuration over the core and the Cloud Foundry store, and the
// functions that make it.
#pragma once
#include <memory>
#include <string>

#include "config/cf_config.hpp"
#include "config/error_handler.hpp"
#include "config/nb_config.hpp"
#include "config/persistor.hpp"
#include "config/read_writer.hpp"

namespace config {

/// The host configuration over the files in the user's configuration
/// directory. Reads nothing but whether the Cloud Foundry file exists.
std::shared_ptr<ReadWriter> NewCoreConfig(ErrorHandler err_handler);

/// The host configuration over the two files given (Cloud Foundry first).
std::shared_ptr<ReadWriter> NewCoreConfigFromPath(const std::string& cf_config_path,
                                                  const std::string& nb_config_path,
                                                  ErrorHandler err_handler);

/// The host configuration over any two persistors (Cloud Foundry first).
std::shared_ptr<ReadWriter> NewCoreConfigFromPersistor(
    std::shared_ptr<config::Persistor> cf_persistor,
    std::shared_ptr<config::Persistor> nb_persistor, ErrorHandler err_handler);

/// The host configuration over the core store and the Cloud Foundry store,
/// which it joins; copies share them.
class StoreRepository : public ReadWriter {
 public:
  /// A repository over the two stores.
  StoreRepository(std::shared_ptr<NBConfigStore> nb, std::shared_ptr<CFConfigStore> cf)
      : nb_(std::move(nb)), cf_config_(std::move(cf)) {}

  std::string APIEndpoint() override;
  std::shared_ptr<config::CFConfig> CFConfig() override;
  std::string CLIInfoEndpoint() override;
  bool CheckCLIVersionDisabled() override;
  void ClearSession() override;
  std::string CloudName() override;
  std::string CloudType() override;
  std::string ColorEnabled() override;
  std::string ConsoleEndpoint() override;
  config::Account CurrentAccount() override;
  config::Region CurrentRegion() override;
  config::ResourceGroup CurrentResourceGroup() override;
  int64_t HTTPTimeout() override;
  bool HasAPIEndpoint() override;
  bool HasTargetedAccount() override;
  bool HasTargetedCF() override;
  bool HasTargetedResourceGroup() override;
  std::string IAMEndpoint() override;
  std::string IAMID() override;
  std::string IAMRefreshToken() override;
  std::string IAMToken() override;
  std::string IMSAccountID() override;
  bool IsLoggedIn() override;
  bool IsSSLDisabled() override;
  std::string Locale() override;
  std::pair<config::PluginRepo, bool> PluginRepo(const std::string& name) override;
  std::vector<config::PluginRepo> PluginRepos() override;
  std::string SDKVersion() override;
  void SetAPIEndpoint(const std::string& endpoint) override;
  void SetAccount(const config::Account& account) override;
  void SetCLIInfoEndpoint(const std::string& endpoint) override;
  void SetCheckCLIVersionDisabled(bool disabled) override;
  void SetColorEnabled(const std::string& enabled) override;
  void SetConsoleEndpoint(const std::string& endpoint) override;
  void SetHTTPTimeout(int64_t timeout) override;
  void SetIAMEndpoint(const std::string& endpoint) override;
  void SetIAMRefreshToken(const std::string& token) override;
  void SetIAMToken(const std::string& token) override;
  void SetIAMTokens(const std::string& token, const std::string& refresh_token) override;
  common::Result<IAMTokens> RenewIAMTokens(const IAMTokenRenewal& renew,
                                           std::chrono::milliseconds lock_wait) override;
  void SetLocale(const std::string& locale) override;
  void SetPluginRepo(const config::PluginRepo& repo) override;
  void SetRegion(const config::Region& region) override;
  void SetResourceGroup(const config::ResourceGroup& group) override;
  void SetSSLDisabled(bool disabled) override;
  void SetTrace(const std::string& trace) override;
  void SetUsageStatsDisabled(bool disabled) override;
  std::string Trace() override;
  void UnsetAPI() override;
  void UnsetPluginRepo(const std::string& name) override;
  bool UsageStatsDisabled() override;
  std::string UserEmail() override;

 private:
  std::shared_ptr<NBConfigStore> nb_;
  std::shared_ptr<CFConfigStore> cf_config_;
};

}  // namespace config
