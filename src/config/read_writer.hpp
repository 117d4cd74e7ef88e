// The host configuration as one interface, `ReadWriter`: the core file with the
// Cloud Foundry file behind it.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/account.hpp"
#include "config/cf_config_interface.hpp"
#include "config/iam_tokens.hpp"
#include "config/plugin_repo.hpp"
#include "config/region.hpp"
#include "config/resource_group.hpp"

namespace config {

/// The whole host configuration: the core file, with the Cloud Foundry file
/// behind `CFConfig()`. No operation fails; load and save failures go to the
/// error handler given at creation.
class ReadWriter {
 public:
  virtual ~ReadWriter() = default;

  virtual std::string APIEndpoint() = 0;
  /// The Cloud Foundry store; always the same one.
  virtual std::shared_ptr<config::CFConfig> CFConfig() = 0;
  virtual std::string CLIInfoEndpoint() = 0;
  virtual bool CheckCLIVersionDisabled() = 0;
  /// Empties the session of both files (core first).
  virtual void ClearSession() = 0;
  /// "nimbra", "staging", another customer's name, or empty; from the region
  /// ID.
  virtual std::string CloudName() = 0;
  /// The region's type.
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual config::Account CurrentAccount() = 0;
  virtual config::Region CurrentRegion() = 0;
  virtual config::ResourceGroup CurrentResourceGroup() = 0;
  virtual int64_t HTTPTimeout() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedAccount() = 0;
  /// Whether the Cloud Foundry side has a target and an API version.
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMID() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual std::string IAMToken() = 0;
  virtual std::string IMSAccountID() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  /// The first repository named `name` under case folding, and whether there is
  /// one.
  virtual std::pair<config::PluginRepo, bool> PluginRepo(const std::string& name) = 0;
  virtual std::vector<config::PluginRepo> PluginRepos() = 0;
  virtual std::string SDKVersion() = 0;
  virtual void SetAPIEndpoint(const std::string& endpoint) = 0;
  virtual void SetAccount(const config::Account& account) = 0;
  virtual void SetCLIInfoEndpoint(const std::string& endpoint) = 0;
  virtual void SetCheckCLIVersionDisabled(bool disabled) = 0;
  /// Written to both files (core first).
  virtual void SetColorEnabled(const std::string& enabled) = 0;
  virtual void SetConsoleEndpoint(const std::string& endpoint) = 0;
  virtual void SetHTTPTimeout(int64_t timeout) = 0;
  virtual void SetIAMEndpoint(const std::string& endpoint) = 0;
  virtual void SetIAMRefreshToken(const std::string& token) = 0;
  virtual void SetIAMToken(const std::string& token) = 0;
  /// Both IAM tokens in one save of the core file.
  virtual void SetIAMTokens(const std::string& token, const std::string& refresh_token) = 0;
  /// Renews the login on the core file as it is now
  /// (NBConfigStore::RenewIAMTokens).
  virtual common::Result<IAMTokens> RenewIAMTokens(const IAMTokenRenewal& renew,
                                                   std::chrono::milliseconds lock_wait) = 0;
  /// Written to both files (core first).
  virtual void SetLocale(const std::string& locale) = 0;
  virtual void SetPluginRepo(const config::PluginRepo& repo) = 0;
  virtual void SetRegion(const config::Region& region) = 0;
  virtual void SetResourceGroup(const config::ResourceGroup& group) = 0;
  /// Written to both files (core first).
  virtual void SetSSLDisabled(bool disabled) = 0;
  /// Written to both files (core first).
  virtual void SetTrace(const std::string& trace) = 0;
  virtual void SetUsageStatsDisabled(bool disabled) = 0;
  virtual std::string Trace() = 0;
  /// Forgets the targeted API in both files (core first).
  virtual void UnsetAPI() = 0;
  virtual void UnsetPluginRepo(const std::string& name) = 0;
  virtual bool UsageStatsDisabled() = 0;
  /// The e-mail claim of the IAM token.
  virtual std::string UserEmail() = 0;
};

}  // namespace config
