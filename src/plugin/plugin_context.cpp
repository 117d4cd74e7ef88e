#include "plugin/plugin_context.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

#include "auth/iam_auth_repository.hpp"
#include "auth/token_service_client.hpp"
#include "auth/uaa_repository.hpp"
#include "common/environment.hpp"
#include "common/file_helpers.hpp"
#include "common/rest/client.hpp"
#include "common/strings.hpp"
#include "config/token_expiry.hpp"
#include "config/version.hpp"

namespace plugin {
namespace {

// One part of a dotted version as a signed decimal integer; anything that is
// not one (empty, a letter, out of range) counts as 0.
int64_t VersionPart(const std::vector<std::string>& parts, size_t i) {
  if (i >= parts.size()) return 0;
  std::string_view text = parts[i];
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return 0;
  }
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// What a renewal waits for the lock beyond another command's token request:
// that command's reads and save.
constexpr int kLockWaitMarginSeconds = 10;

// Saved, a token with a control character in it (a line break above all)
// would be sent in a header by every later command and break each of them.
bool IsPrintable(std::string_view text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string GetFromEnvOrConfig(const std::string& env_key, const std::string& config) {
  const std::string value = common::EnvValue(env_key.c_str());
  return value.empty() ? config : value;
}

int CompareVersion(const std::string& first, const std::string& second) {
  const std::vector<std::string> a = common::Split(first, '.');
  const std::vector<std::string> b = common::Split(second, '.');
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int64_t x = VersionPart(a, i);
    const int64_t y = VersionPart(b, i);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

std::unique_ptr<HostPluginContext> CreatePluginContext(
    const std::string& plugin_path, std::shared_ptr<config::ReadWriter> host_config) {
  const std::string file_path = common::Join({plugin_path, "config.json"});
  return std::make_unique<HostPluginContext>(std::move(host_config),
                                             LoadPluginConfigFromPath(file_path), plugin_path);
}

// ---------------------------------------------------------------- CF side

std::string CFConfigContext::APIEndpoint() { return Store->APIEndpoint(); }
std::string CFConfigContext::APIVersion() { return Store->APIVersion(); }
config::OrganizationFields CFConfigContext::CurrentOrganization() {
  return Store->CurrentOrganization();
}
config::SpaceFields CFConfigContext::CurrentSpace() { return Store->CurrentSpace(); }
std::string CFConfigContext::DopplerEndpoint() { return Store->DopplerEndpoint(); }
bool CFConfigContext::HasAPIEndpoint() { return Store->HasAPIEndpoint(); }
bool CFConfigContext::HasTargetedOrganization() { return Store->HasTargetedOrganization(); }
bool CFConfigContext::HasTargetedSpace() { return Store->HasTargetedSpace(); }
bool CFConfigContext::IsLoggedIn() { return Store->IsLoggedIn(); }
std::string CFConfigContext::UAAEndpoint() { return Store->UAAEndpoint(); }
std::string CFConfigContext::UAARefreshToken() { return Store->UAARefreshToken(); }
std::string CFConfigContext::UAAToken() { return Store->UAAToken(); }
std::string CFConfigContext::UserEmail() { return Store->UserEmail(); }
std::string CFConfigContext::UserGUID() { return Store->UserGUID(); }
std::string CFConfigContext::Username() { return Store->Username(); }

common::Result<std::string> CFConfigContext::RefreshUAAToken() {
  if (!Store->HasAPIEndpoint()) {
    return {"", common::Error("CloudFoundry API endpoint is not set")};
  }
  auto repository = auth::NewUAARepository(auth::UAAConfig{Store->AuthenticationEndpoint()},
                                           auth::NewTokenServiceClient());
  const common::Result<auth::Token> token = repository->RefreshToken(Store->UAARefreshToken());
  if (token.Err) return {"", token.Err};

  Store->SetUAAToken(token.Value.Text());
  Store->SetUAARefreshToken(token.Value.RefreshToken);
  return {token.Value.Text(), {}};
}

// ---------------------------------------------------------------- context

HostPluginContext::HostPluginContext(std::shared_ptr<config::ReadWriter> host_config,
                                     std::unique_ptr<plugin::PluginConfig> plugin_config,
                                     std::string plugin_path)
    : config_(std::move(host_config)),
      cf_(config_->CFConfig()),
      plugin_config_(std::move(plugin_config)),
      plugin_path_(std::move(plugin_path)) {}

std::string HostPluginContext::APIEndpoint() {
  // Core files saved by a framework older than this one (0.1.1) keep the
  // endpoint in the Cloud Foundry file only.
  if (CompareVersion(config_->SDKVersion(), config::Version.String()) >= 0) {
    return config_->APIEndpoint();
  }
  return config_->CFConfig()->APIEndpoint();
}

CFContext& HostPluginContext::CF() { return cf_; }

std::string HostPluginContext::CLIName() {
  const std::string name = common::EnvValue("NIMBRA_CLI");
  return name.empty() ? "nb" : name;
}

std::string HostPluginContext::CloudName() { return config_->CloudName(); }
std::string HostPluginContext::CloudType() { return config_->CloudType(); }

std::string HostPluginContext::ColorEnabled() {
  return GetFromEnvOrConfig("NIMBRA_COLOR", config_->ColorEnabled());
}

std::string HostPluginContext::CommandNamespace() {
  return common::EnvValue("NIMBRA_PLUGIN_NAMESPACE");
}
std::string HostPluginContext::ConsoleEndpoint() { return config_->ConsoleEndpoint(); }
config::Account HostPluginContext::CurrentAccount() { return config_->CurrentAccount(); }
config::Region HostPluginContext::CurrentRegion() { return config_->CurrentRegion(); }
config::ResourceGroup HostPluginContext::CurrentResourceGroup() {
  return config_->CurrentResourceGroup();
}
int64_t HostPluginContext::HTTPTimeout() { return config_->HTTPTimeout(); }
bool HostPluginContext::HasAPIEndpoint() { return !APIEndpoint().empty(); }
bool HostPluginContext::HasTargetedAccount() { return config_->HasTargetedAccount(); }
bool HostPluginContext::HasTargetedCF() { return cf_.Store->HasAPIEndpoint(); }
bool HostPluginContext::HasTargetedResourceGroup() { return config_->HasTargetedResourceGroup(); }
std::string HostPluginContext::IAMEndpoint() { return config_->IAMEndpoint(); }
std::string HostPluginContext::IAMRefreshToken() { return config_->IAMRefreshToken(); }
std::string HostPluginContext::IAMToken() { return config_->IAMToken(); }
std::string HostPluginContext::IMSAccountID() { return config_->IMSAccountID(); }
bool HostPluginContext::IsLoggedIn() { return config_->IsLoggedIn(); }
bool HostPluginContext::IsSSLDisabled() { return config_->IsSSLDisabled(); }
std::string HostPluginContext::Locale() { return config_->Locale(); }
plugin::PluginConfig& HostPluginContext::PluginConfig() { return *plugin_config_; }
std::string HostPluginContext::PluginDirectory() { return plugin_path_; }

common::Result<std::string> HostPluginContext::RefreshIAMToken() {
  // IAM_ENDPOINT redirects only the refresh; IAMEndpoint() keeps the configured
  // value.
  std::string endpoint = common::EnvValue("IAM_ENDPOINT");
  if (endpoint.empty()) endpoint = config_->IAMEndpoint();
  if (endpoint.empty()) return {"", common::Error("IAM endpoint is not set")};

  auto repository = auth::NewIAMAuthRepository(auth::IAMConfig{endpoint + "/identity/token"},
                                               auth::NewTokenServiceClient());
  // The login this command found expired; the store is read again once the
  // lock is held.
  const std::string expired = config_->IAMToken();

  // Under the lock of the core file, so that commands started together
  // renew once: the others wait, then find the new login and use it (a
  // refresh token may be good for one use only).
  const common::Result<config::IAMTokens> stored = config_->RenewIAMTokens(
      [&](const config::IAMTokens& now) -> common::Result<std::optional<config::IAMTokens>> {
        // Renewed by another command meanwhile, or recovered from one that
        // was killed before its save (expired too by now, perhaps).
        if (now.Token != expired && !config::ExpiresSoon(now.Token, std::time(nullptr))) return {};
        const common::Result<auth::Token> token = repository->RefreshToken(now.RefreshToken);
        if (token.Err) return {std::nullopt, token.Err};
        // Stored as it came, an answer without a usable access token would
        // log the user out ("Bearer" or nothing as the token) or break every
        // later request.
        if (token.Value.AccessToken.empty() || !IsPrintable(token.Value.AccessToken) ||
            !IsPrintable(token.Value.TokenType) || !IsPrintable(token.Value.RefreshToken)) {
          return {std::nullopt,
                  common::Error("the token service answered without a usable access token")};
        }
        // A service that does not rotate refresh tokens leaves the stored one
        // valid.
        const std::string& refresh =
            token.Value.RefreshToken.empty() ? now.RefreshToken : token.Value.RefreshToken;
        // One save: a cut save cannot pair the new access token with the
        // old refresh token. A failure goes to the host configuration's error
        // handler.
        return {config::IAMTokens{token.Value.Text(), refresh}, {}};
      },
      std::chrono::seconds(auth::kTokenRequestDeadlineSeconds + kLockWaitMarginSeconds));
  if (stored.Err) return {"", stored.Err};
  return {stored.Value.Token, {}};
}

std::string HostPluginContext::Trace() {
  return GetFromEnvOrConfig("NIMBRA_TRACE", config_->Trace());
}

std::string HostPluginContext::UserEmail() { return config_->UserEmail(); }
bool HostPluginContext::VersionCheckEnabled() { return !config_->CheckCLIVersionDisabled(); }

}  // namespace plugin
