// The core store: the core file, loaded once and saved after every change.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/account.hpp"
#include "config/error_handler.hpp"
#include "config/iam_tokens.hpp"
#include "config/locked_store.hpp"
#include "config/nb_config_data.hpp"
#include "config/persistor.hpp"
#include "config/plugin_repo.hpp"
#include "config/region.hpp"
#include "config/resource_group.hpp"

namespace config {

/// The core store. Every change saves the whole file and stamps
/// the framework version, except the token setters, which read the file
/// again under its lock and replace only the tokens (keys unknown here, and
/// changes the host made since the first read, survive them).
class NBConfigStore {
 public:
  /// A store over `persistor`; nothing is read until the first operation.
  NBConfigStore(std::shared_ptr<config::Persistor> persistor, ErrorHandler on_error);

  std::string APIEndpoint();
  bool HasAPIEndpoint();
  std::string ConsoleEndpoint();
  config::Region CurrentRegion();
  std::string IAMEndpoint();
  std::string IAMToken();
  std::string IAMRefreshToken();
  bool IsLoggedIn();
  /// Claims of the stored IAM token; empty when it cannot be read.
  std::string UserEmail();
  std::string IAMID();
  std::string IMSAccountID();
  config::Account CurrentAccount();
  bool HasTargetedAccount();
  config::ResourceGroup CurrentResourceGroup();
  /// True when the group has both a GUID and a name.
  bool HasTargetedResourceGroup();
  /// A copy of the repositories, in stored order.
  std::vector<config::PluginRepo> PluginRepos();
  /// The first repository named `name` under case folding, and whether there is
  /// one.
  std::pair<config::PluginRepo, bool> PluginRepo(const std::string& name);
  bool IsSSLDisabled();
  std::string Locale();
  std::string Trace();
  std::string ColorEnabled();
  int64_t HTTPTimeout();
  std::string CLIInfoEndpoint();
  bool CheckCLIVersionDisabled();
  bool UsageStatsDisabled();
  std::string SDKVersion();

  void SetAPIEndpoint(const std::string& endpoint);
  void SetConsoleEndpoint(const std::string& endpoint);
  void SetRegion(const config::Region& region);
  void SetIAMEndpoint(const std::string& endpoint);
  /// Saves the raw object; keys the record does not know are kept.
  void SetIAMToken(const std::string& token);
  /// Saves the raw object; keys the record does not know are kept.
  void SetIAMRefreshToken(const std::string& token);
  /// Both tokens in one save of the raw object: a new access token never
  /// lands beside the refresh token it replaced.
  void SetIAMTokens(const std::string& token, const std::string& refresh_token);
  /// Renews the login on the file as it is now: under the file's lock
  /// (waited for at most `lock_wait`) the file is read again and `renew` is
  /// handed the stored pair; a pair it gives is saved, changing those two
  /// keys only. A renewal killed before its save left its pair in a
  /// temporary file, its refresh token spent: such a pair of the same login
  /// that expires later than the stored one is handed to `renew` (and
  /// saved) in its place, as a database replays its journal; leftovers of
  /// saves not written in the last minute are removed once the renewal is
  /// over. The pair stored afterwards, or the error of the lock or of
  /// `renew` (nothing saved). A failed save goes to the error handler as
  /// every save does.
  common::Result<IAMTokens> RenewIAMTokens(const IAMTokenRenewal& renew,
                                           std::chrono::milliseconds lock_wait);
  void SetAccount(const config::Account& account);
  void SetResourceGroup(const config::ResourceGroup& group);
  /// Appends `repo`, also when one of that name exists.
  void SetPluginRepo(const config::PluginRepo& repo);
  /// Removes the first repository whose lower-cased name is `name` lower-cased.
  void UnsetPluginRepo(const std::string& name);
  void SetSSLDisabled(bool disabled);
  void SetHTTPTimeout(int64_t timeout);
  void SetCheckCLIVersionDisabled(bool disabled);
  void SetCLIInfoEndpoint(const std::string& endpoint);
  void SetUsageStatsDisabled(bool disabled);
  void SetColorEnabled(const std::string& enabled);
  void SetLocale(const std::string& locale);
  void SetTrace(const std::string& trace);
  /// Empties the IAM tokens, the account and the resource group.
  void ClearSession();
  /// Empties the endpoints and the region.
  void UnsetAPI();

 private:
  template <typename T>
  T Field(T NBConfigData::*field);
  template <typename F>
  void FullSave(F&& change);
  template <typename T>
  void SetField(T NBConfigData::*field, const T& value);

  std::shared_ptr<config::Persistor> persistor_;
  LockedStore<NBConfigData> store_;
};

}  // namespace config
