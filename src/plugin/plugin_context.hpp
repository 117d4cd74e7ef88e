// A plug-in's view of the host: the `PluginContext` interface and the context
// over the host configuration.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/error.hpp"
#include "config/account.hpp"
#include "config/cf_config_interface.hpp"
#include "config/organization_fields.hpp"
#include "config/read_writer.hpp"
#include "config/region.hpp"
#include "config/resource_group.hpp"
#include "config/space_fields.hpp"
#include "plugin/plugin_config.hpp"

namespace plugin {

/// The Cloud Foundry side of the host as a plug-in sees it.
class CFContext {
 public:
  virtual ~CFContext() = default;
  /// The targeted Cloud Foundry API endpoint.
  virtual std::string APIEndpoint() = 0;
  /// The version of the targeted API.
  virtual std::string APIVersion() = 0;
  /// The targeted organisation.
  virtual config::OrganizationFields CurrentOrganization() = 0;
  /// The targeted space.
  virtual config::SpaceFields CurrentSpace() = 0;
  /// The Doppler (logging) endpoint.
  virtual std::string DopplerEndpoint() = 0;
  /// True when an API endpoint and its version are set.
  virtual bool HasAPIEndpoint() = 0;
  /// True when an organisation is targeted.
  virtual bool HasTargetedOrganization() = 0;
  /// True when a space is targeted.
  virtual bool HasTargetedSpace() = 0;
  /// True when a UAA token is stored.
  virtual bool IsLoggedIn() = 0;
  /// Gets a new UAA token with the stored refresh token and stores both.
  virtual common::Result<std::string> RefreshUAAToken() = 0;
  /// The UAA endpoint.
  virtual std::string UAAEndpoint() = 0;
  /// The stored UAA refresh token.
  virtual std::string UAARefreshToken() = 0;
  /// The stored UAA token (type, blank, token).
  virtual std::string UAAToken() = 0;
  /// The e-mail address in the UAA token.
  virtual std::string UserEmail() = 0;
  /// The user identifier in the UAA token.
  virtual std::string UserGUID() = 0;
  /// The user name in the UAA token.
  virtual std::string Username() = 0;
};

/// A plug-in's whole view of the host CLI.

class PluginContext {
 public:
  virtual ~PluginContext() = default;
  /// The targeted API endpoint; from the Cloud Foundry store for old core
  /// files.
  virtual std::string APIEndpoint() = 0;
  /// The Cloud Foundry side.
  virtual CFContext& CF() = 0;
  /// The host's command name: NIMBRA_CLI, else "nb".
  virtual std::string CLIName() = 0;
  /// The cloud's name derived from the targeted region.
  virtual std::string CloudName() = 0;
  /// The targeted region's type.
  virtual std::string CloudType() = 0;
  /// The colour setting: NIMBRA_COLOR, else the configured one.
  virtual std::string ColorEnabled() = 0;
  /// The namespace of the command being run (NIMBRA_PLUGIN_NAMESPACE).
  virtual std::string CommandNamespace() = 0;
  /// The console endpoint.
  virtual std::string ConsoleEndpoint() = 0;
  /// The targeted account.
  virtual config::Account CurrentAccount() = 0;
  /// The targeted region.
  virtual config::Region CurrentRegion() = 0;
  /// The targeted resource group.
  virtual config::ResourceGroup CurrentResourceGroup() = 0;
  /// The HTTP time-out in seconds.
  virtual int64_t HTTPTimeout() = 0;
  /// True when APIEndpoint() is not empty.
  virtual bool HasAPIEndpoint() = 0;
  /// True when an account is targeted.
  virtual bool HasTargetedAccount() = 0;
  /// True when the Cloud Foundry store has an API endpoint.
  virtual bool HasTargetedCF() = 0;
  /// True when a resource group is targeted.
  virtual bool HasTargetedResourceGroup() = 0;
  /// The configured IAM endpoint.
  virtual std::string IAMEndpoint() = 0;
  /// The stored IAM refresh token.
  virtual std::string IAMRefreshToken() = 0;
  /// The stored IAM token (type, blank, token).
  virtual std::string IAMToken() = 0;
  /// The IMS account in the IAM token.
  virtual std::string IMSAccountID() = 0;
  /// True when an IAM token is stored.
  virtual bool IsLoggedIn() = 0;
  /// True when certificate checks are switched off.
  virtual bool IsSSLDisabled() = 0;
  /// The user's locale setting.
  virtual std::string Locale() = 0;
  /// The plug-in's own configuration store.
  virtual plugin::PluginConfig& PluginConfig() = 0;
  /// The plug-in's directory.
  virtual std::string PluginDirectory() = 0;
  /// Gets a new IAM token with the stored refresh token and stores both in
  /// one save; an answer without a refresh token keeps the stored one. Done
  /// under the core file's lock with the file read again: when another
  /// process renewed the login meanwhile, its token is given and nothing
  /// is requested. A login stored meanwhile that has expired as well (a
  /// killed renewal's, recovered) is renewed. The request may take
  /// auth::kTokenRequestDeadlineSeconds; the lock is waited for that long
  /// and a margin (another command's renewal), then the renewal fails.
  virtual common::Result<std::string> RefreshIAMToken() = 0;
  /// The trace setting: NIMBRA_TRACE, else the configured one.
  virtual std::string Trace() = 0;
  /// The e-mail address in the IAM token.
  virtual std::string UserEmail() = 0;
  /// True unless version checks of the host are switched off.
  virtual bool VersionCheckEnabled() = 0;
};

/// The Cloud Foundry store seen as a CFContext. Its other operations (the
/// setters and further reads) are reached through the `Store` field.
class CFConfigContext : public CFContext {
 public:
  /// A wrapper over `cf_config`.
  explicit CFConfigContext(std::shared_ptr<config::CFConfig> cf_config)
      : Store(std::move(cf_config)) {}

  std::string APIEndpoint() override;
  std::string APIVersion() override;
  config::OrganizationFields CurrentOrganization() override;
  config::SpaceFields CurrentSpace() override;
  std::string DopplerEndpoint() override;
  bool HasAPIEndpoint() override;
  bool HasTargetedOrganization() override;
  bool HasTargetedSpace() override;
  bool IsLoggedIn() override;
  common::Result<std::string> RefreshUAAToken() override;
  std::string UAAEndpoint() override;
  std::string UAARefreshToken() override;
  std::string UAAToken() override;
  std::string UserEmail() override;
  std::string UserGUID() override;
  std::string Username() override;

  /// The Cloud Foundry store.
  std::shared_ptr<config::CFConfig> Store;
};

/// The context over the host configuration. The host configuration's other
/// operations (the setters included) are called on it, not through the context.
class HostPluginContext : public PluginContext {
 public:
  /// A context over `host_config` for the plug-in directory `plugin_path`.
  HostPluginContext(std::shared_ptr<config::ReadWriter> host_config,
                    std::unique_ptr<plugin::PluginConfig> plugin_config, std::string plugin_path);

  std::string APIEndpoint() override;
  CFContext& CF() override;
  std::string CLIName() override;
  std::string CloudName() override;
  std::string CloudType() override;
  std::string ColorEnabled() override;
  std::string CommandNamespace() override;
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
  std::string IAMRefreshToken() override;
  std::string IAMToken() override;
  std::string IMSAccountID() override;
  bool IsLoggedIn() override;
  bool IsSSLDisabled() override;
  std::string Locale() override;
  plugin::PluginConfig& PluginConfig() override;
  std::string PluginDirectory() override;
  common::Result<std::string> RefreshIAMToken() override;
  std::string Trace() override;
  std::string UserEmail() override;
  bool VersionCheckEnabled() override;

 private:
  /// The host configuration.
  std::shared_ptr<config::ReadWriter> config_;
  CFConfigContext cf_;
  std::unique_ptr<plugin::PluginConfig> plugin_config_;
  std::string plugin_path_;
};

/// A context for the plug-in directory `plugin_path`; its store is
/// "config.json" there. Reads nothing.
std::unique_ptr<HostPluginContext> CreatePluginContext(
    const std::string& plugin_path, std::shared_ptr<config::ReadWriter> host_config);

/// The value of the environment variable `env_key` when it is set and not
/// empty, else `config`.
std::string GetFromEnvOrConfig(const std::string& env_key, const std::string& config);

/// Compares two dotted version texts part by part as integers (a part that
/// is missing or not a number counts as 0): 1, 0 or -1.
int CompareVersion(const std::string& first, const std::string& second);

}  // namespace plugin
