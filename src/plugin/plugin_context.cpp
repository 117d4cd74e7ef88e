#include "plugin/plugin_context.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "common/file_helpers.hpp"
#include "common/strings.hpp"

namespace plugin {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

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

}  // namespace

std::string getFromEnvOrConfig(const std::string& envKey, const std::string& config) {
  const std::string value = Env(envKey.c_str());
  return value.empty() ? config : value;
}

int compareVersion(const std::string& first, const std::string& second) {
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

std::unique_ptr<pluginContext> createPluginContext(
    const std::string& pluginPath, std::shared_ptr<config::ReadWriter> coreConfig) {
  const std::string filePath = common::Join({pluginPath, "config.json"});
  return std::make_unique<pluginContext>(std::move(coreConfig), loadPluginConfigFromPath(filePath),
                                         pluginPath);
}

// ---------------------------------------------------------------- CF side

std::string cfConfigWrapper::APIEndpoint() { return CFConfig->APIEndpoint(); }
std::string cfConfigWrapper::APIVersion() { return CFConfig->APIVersion(); }
config::OrganizationFields cfConfigWrapper::CurrentOrganization() {
  return CFConfig->CurrentOrganization();
}
config::SpaceFields cfConfigWrapper::CurrentSpace() { return CFConfig->CurrentSpace(); }
std::string cfConfigWrapper::DopplerEndpoint() { return CFConfig->DopplerEndpoint(); }
bool cfConfigWrapper::HasAPIEndpoint() { return CFConfig->HasAPIEndpoint(); }
bool cfConfigWrapper::HasTargetedOrganization() { return CFConfig->HasTargetedOrganization(); }
bool cfConfigWrapper::HasTargetedSpace() { return CFConfig->HasTargetedSpace(); }
bool cfConfigWrapper::IsLoggedIn() { return CFConfig->IsLoggedIn(); }
std::string cfConfigWrapper::UAAEndpoint() { return CFConfig->UAAEndpoint(); }
std::string cfConfigWrapper::UAARefreshToken() { return CFConfig->UAARefreshToken(); }
std::string cfConfigWrapper::UAAToken() { return CFConfig->UAAToken(); }
std::string cfConfigWrapper::UserEmail() { return CFConfig->UserEmail(); }
std::string cfConfigWrapper::UserGUID() { return CFConfig->UserGUID(); }
std::string cfConfigWrapper::Username() { return CFConfig->Username(); }

// ---------------------------------------------------------------- context

pluginContext::pluginContext(std::shared_ptr<config::ReadWriter> coreConfig,
                             std::unique_ptr<plugin::PluginConfig> pluginConfig,
                             std::string pluginPath)
    : ReadWriter(std::move(coreConfig)),
      cfConfig(ReadWriter->CFConfig()),
      pluginConfig(std::move(pluginConfig)),
      pluginPath(std::move(pluginPath)) {}

std::string pluginContext::APIEndpoint() {
  // Core files written by a framework older than 0.1.1 keep the endpoint in
  // the Cloud Foundry file only.
  if (compareVersion(ReadWriter->SDKVersion(), "0.1.1") >= 0) return ReadWriter->APIEndpoint();
  return ReadWriter->CFConfig()->APIEndpoint();
}

CFContext& pluginContext::CF() { return cfConfig; }

std::string pluginContext::CLIName() {
  const std::string name = Env("NIMBRA_CLI");
  return name.empty() ? "nb" : name;
}

std::string pluginContext::CloudName() { return ReadWriter->CloudName(); }
std::string pluginContext::CloudType() { return ReadWriter->CloudType(); }

std::string pluginContext::ColorEnabled() {
  return getFromEnvOrConfig("NIMBRA_COLOR", ReadWriter->ColorEnabled());
}

std::string pluginContext::CommandNamespace() { return Env("NIMBRA_PLUGIN_NAMESPACE"); }
std::string pluginContext::ConsoleEndpoint() { return ReadWriter->ConsoleEndpoint(); }
config::Account pluginContext::CurrentAccount() { return ReadWriter->CurrentAccount(); }
config::Region pluginContext::CurrentRegion() { return ReadWriter->CurrentRegion(); }
config::ResourceGroup pluginContext::CurrentResourceGroup() {
  return ReadWriter->CurrentResourceGroup();
}
int64_t pluginContext::HTTPTimeout() { return ReadWriter->HTTPTimeout(); }
bool pluginContext::HasAPIEndpoint() { return !APIEndpoint().empty(); }
bool pluginContext::HasTargetedAccount() { return ReadWriter->HasTargetedAccount(); }
bool pluginContext::HasTargetedCF() { return cfConfig.CFConfig->HasAPIEndpoint(); }
bool pluginContext::HasTargetedResourceGroup() { return ReadWriter->HasTargetedResourceGroup(); }
std::string pluginContext::IAMEndpoint() { return ReadWriter->IAMEndpoint(); }
std::string pluginContext::IAMRefreshToken() { return ReadWriter->IAMRefreshToken(); }
std::string pluginContext::IAMToken() { return ReadWriter->IAMToken(); }
std::string pluginContext::IMSAccountID() { return ReadWriter->IMSAccountID(); }
bool pluginContext::IsLoggedIn() { return ReadWriter->IsLoggedIn(); }
bool pluginContext::IsSSLDisabled() { return ReadWriter->IsSSLDisabled(); }
std::string pluginContext::Locale() { return ReadWriter->Locale(); }
plugin::PluginConfig& pluginContext::PluginConfig() { return *pluginConfig; }
std::string pluginContext::PluginDirectory() { return pluginPath; }

std::string pluginContext::Trace() {
  return getFromEnvOrConfig("NIMBRA_TRACE", ReadWriter->Trace());
}

std::string pluginContext::UserEmail() { return ReadWriter->UserEmail(); }
bool pluginContext::VersionCheckEnabled() { return !ReadWriter->CheckCLIVersionDisabled(); }

}  // namespace plugin
