// Test support: a plug-in context whose answers the test sets.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "config/cf_config.hpp"
#include "config/memory_persistor.hpp"
#include "plugin/plugin_config.hpp"
#include "plugin/plugin_context.hpp"

namespace plugin::testing {

/// A plug-in context for tests of what uses one: the login, the target, the
/// trace setting and the directory are fields the test sets, every other
/// answer is empty, and the renewal of the IAM token runs `Renew`. The Cloud
/// Foundry side and the plug-in's settings are stores in memory.
class FakePluginContext : public PluginContext {
 public:
  std::string StoredIAMToken;
  std::string StoredIAMRefreshToken;
  std::string TraceSetting;
  std::string Directory = "/plugins/fake";
  config::Account TargetedAccount;
  config::ResourceGroup TargetedResourceGroup;
  /// What RefreshIAMToken does; unset, it fails.
  std::function<common::Result<std::string>()> Renew;
  /// How many times RefreshIAMToken was called.
  int Renewals = 0;

  std::string APIEndpoint() override { return {}; }
  CFContext& CF() override { return cf_; }
  std::string CLIName() override { return "nb"; }
  std::string CloudName() override { return {}; }
  std::string CloudType() override { return {}; }
  std::string ColorEnabled() override { return {}; }
  std::string CommandNamespace() override { return {}; }
  std::string ConsoleEndpoint() override { return {}; }
  config::Account CurrentAccount() override { return TargetedAccount; }
  config::Region CurrentRegion() override { return {}; }
  config::ResourceGroup CurrentResourceGroup() override { return TargetedResourceGroup; }
  int64_t HTTPTimeout() override { return 0; }
  bool HasAPIEndpoint() override { return false; }
  bool HasTargetedAccount() override { return !TargetedAccount.GUID.empty(); }
  bool HasTargetedCF() override { return false; }
  bool HasTargetedResourceGroup() override { return !TargetedResourceGroup.GUID.empty(); }
  std::string IAMEndpoint() override { return {}; }
  std::string IAMRefreshToken() override { return StoredIAMRefreshToken; }
  std::string IAMToken() override { return StoredIAMToken; }
  std::string IMSAccountID() override { return {}; }
  bool IsLoggedIn() override { return !StoredIAMToken.empty(); }
  bool IsSSLDisabled() override { return false; }
  std::string Locale() override { return {}; }
  plugin::PluginConfig& PluginConfig() override { return settings_; }
  std::string PluginDirectory() override { return Directory; }
  common::Result<std::string> RefreshIAMToken() override {
    ++Renewals;
    if (!Renew) return {"", common::Error("no renewal in this test")};
    return Renew();
  }
  std::string Trace() override { return TraceSetting; }
  std::string UserEmail() override { return {}; }
  bool VersionCheckEnabled() override { return true; }

 private:
  CFConfigContext cf_{std::make_shared<config::CFConfigStore>(
      std::make_shared<config::MemoryPersistor>(), [](const common::Error&) {})};
  FilePluginConfig settings_{std::make_unique<config::MemoryPersistor>()};
};

}  // namespace plugin::testing
