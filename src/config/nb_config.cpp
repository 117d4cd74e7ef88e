#include "config/nb_config.hpp"

#include <algorithm>

#include "common/unicode_case.hpp"
#include "config/token_info.hpp"
#include "config/version.hpp"

namespace config {

nbConfig::nbConfig(std::shared_ptr<config::Persistor> persistor, ErrorHandler onError)
    : store_(std::move(persistor), std::move(onError), NBConfigData()) {}

template <typename T>
T nbConfig::get(T NBConfigData::*field) {
  return store_.Read([field](const NBConfigData& d) { return d.*field; });
}

template <typename F>
void nbConfig::fullSave(F&& change) {
  store_.WriteFull([&](NBConfigData& d) {
    change(d);
    d.SDKVersion = config::Version.String();
  });
}

template <typename T>
void nbConfig::set(T NBConfigData::*field, const T& value) {
  fullSave([&](NBConfigData& d) { d.*field = value; });
}

std::string nbConfig::APIEndpoint() { return get(&NBConfigData::APIEndpoint); }
bool nbConfig::HasAPIEndpoint() { return !APIEndpoint().empty(); }
std::string nbConfig::ConsoleEndpoint() { return get(&NBConfigData::ConsoleEndpoint); }

config::Region nbConfig::CurrentRegion() {
  return store_.Read([](const NBConfigData& d) {
    return config::Region{d.RegionID, d.Region, d.RegionType};
  });
}

std::string nbConfig::IAMEndpoint() { return get(&NBConfigData::IAMEndpoint); }
std::string nbConfig::IAMToken() { return get(&NBConfigData::IAMToken); }
std::string nbConfig::IAMRefreshToken() { return get(&NBConfigData::IAMRefreshToken); }
bool nbConfig::IsLoggedIn() { return !IAMToken().empty(); }

std::string nbConfig::UserEmail() {
  return store_.Read([](const NBConfigData& d) { return NewIAMTokenInfo(d.IAMToken).UserEmail; });
}
std::string nbConfig::IAMID() {
  return store_.Read([](const NBConfigData& d) { return NewIAMTokenInfo(d.IAMToken).IAMID; });
}
std::string nbConfig::IMSAccountID() {
  return store_.Read(
      [](const NBConfigData& d) { return NewIAMTokenInfo(d.IAMToken).Accounts.IMSAccountID; });
}

config::Account nbConfig::CurrentAccount() { return get(&NBConfigData::Account); }
bool nbConfig::HasTargetedAccount() { return !CurrentAccount().GUID.empty(); }
config::ResourceGroup nbConfig::CurrentResourceGroup() { return get(&NBConfigData::ResourceGroup); }
bool nbConfig::HasTargetedResourceGroup() {
  const auto group = CurrentResourceGroup();
  return !group.GUID.empty() && !group.Name.empty();
}

std::vector<config::PluginRepo> nbConfig::PluginRepos() {
  return store_.Read([](const NBConfigData& d) {
    return d.PluginRepos.value_or(std::vector<config::PluginRepo>{});
  });
}

std::pair<config::PluginRepo, bool> nbConfig::PluginRepo(const std::string& name) {
  return store_.Read([&](const NBConfigData& d) -> std::pair<config::PluginRepo, bool> {
    if (d.PluginRepos) {
      for (const auto& repo : *d.PluginRepos) {
        if (common::EqualFold(repo.Name, name)) return {repo, true};
      }
    }
    return {config::PluginRepo{}, false};
  });
}

bool nbConfig::IsSSLDisabled() { return get(&NBConfigData::SSLDisabled); }
std::string nbConfig::Locale() { return get(&NBConfigData::Locale); }
std::string nbConfig::Trace() { return get(&NBConfigData::Trace); }
std::string nbConfig::ColorEnabled() { return get(&NBConfigData::ColorEnabled); }
int64_t nbConfig::HTTPTimeout() { return get(&NBConfigData::HTTPTimeout); }
std::string nbConfig::CLIInfoEndpoint() { return get(&NBConfigData::CLIInfoEndpoint); }
bool nbConfig::CheckCLIVersionDisabled() { return get(&NBConfigData::CheckCLIVersionDisabled); }
bool nbConfig::UsageStatsDisabled() { return get(&NBConfigData::UsageStatsDisabled); }
std::string nbConfig::SDKVersion() { return get(&NBConfigData::SDKVersion); }

void nbConfig::SetAPIEndpoint(const std::string& v) { set(&NBConfigData::APIEndpoint, v); }
void nbConfig::SetConsoleEndpoint(const std::string& v) { set(&NBConfigData::ConsoleEndpoint, v); }

void nbConfig::SetRegion(const config::Region& region) {
  fullSave([&](NBConfigData& d) {
    d.RegionID = region.ID;
    d.Region = region.Name;
    d.RegionType = region.Type;
  });
}

void nbConfig::SetIAMEndpoint(const std::string& v) { set(&NBConfigData::IAMEndpoint, v); }
void nbConfig::SetIAMToken(const std::string& token) {
  store_.WriteRaw(&NBConfigData::IAMToken, "IAMToken", token);
}
void nbConfig::SetIAMRefreshToken(const std::string& token) {
  store_.WriteRaw(&NBConfigData::IAMRefreshToken, "IAMRefreshToken", token);
}
void nbConfig::SetAccount(const config::Account& v) { set(&NBConfigData::Account, v); }
void nbConfig::SetResourceGroup(const config::ResourceGroup& v) {
  set(&NBConfigData::ResourceGroup, v);
}

void nbConfig::SetPluginRepo(const config::PluginRepo& repo) {
  fullSave([&](NBConfigData& d) {
    if (!d.PluginRepos) d.PluginRepos.emplace();
    d.PluginRepos->push_back(repo);
  });
}

void nbConfig::UnsetPluginRepo(const std::string& name) {
  const std::string wanted = common::ToLower(name);
  fullSave([&](NBConfigData& d) {
    if (!d.PluginRepos) return;
    auto& repos = *d.PluginRepos;
    const auto it = std::find_if(repos.begin(), repos.end(), [&](const config::PluginRepo& r) {
      return common::ToLower(r.Name) == wanted;
    });
    if (it != repos.end()) repos.erase(it);
  });
}

void nbConfig::SetSSLDisabled(bool v) { set(&NBConfigData::SSLDisabled, v); }
void nbConfig::SetHTTPTimeout(int64_t v) { set(&NBConfigData::HTTPTimeout, v); }
void nbConfig::SetCheckCLIVersionDisabled(bool v) {
  set(&NBConfigData::CheckCLIVersionDisabled, v);
}
void nbConfig::SetCLIInfoEndpoint(const std::string& v) { set(&NBConfigData::CLIInfoEndpoint, v); }
void nbConfig::SetUsageStatsDisabled(bool v) { set(&NBConfigData::UsageStatsDisabled, v); }
void nbConfig::SetColorEnabled(const std::string& v) { set(&NBConfigData::ColorEnabled, v); }
void nbConfig::SetLocale(const std::string& v) { set(&NBConfigData::Locale, v); }
void nbConfig::SetTrace(const std::string& v) { set(&NBConfigData::Trace, v); }

void nbConfig::ClearSession() {
  fullSave([](NBConfigData& d) {
    d.IAMToken.clear();
    d.IAMRefreshToken.clear();
    d.Account = {};
    d.ResourceGroup = {};
  });
}

void nbConfig::UnsetAPI() {
  fullSave([](NBConfigData& d) {
    d.APIEndpoint.clear();
    d.Region.clear();
    d.RegionID.clear();
    d.RegionType.clear();
    d.ConsoleEndpoint.clear();
    d.IAMEndpoint.clear();
  });
}

}  // namespace config
