#include "config/cf_config.hpp"

#include "config/token_info.hpp"

namespace config {
namespace {

CFConfigData InitialData(config::Persistor& persistor) {
  CFConfigData data;
  data.UAAOAuthClient = "cf";
  data.UAAOAuthClientSecret = "";
  if (!persistor.Exists()) {
    data.PluginRepos = std::vector<config::PluginRepo>{{kCFCommunityRepoName, kCFCommunityRepoURL}};
  }
  return data;
}

}  // namespace

CFConfigStore::CFConfigStore(std::shared_ptr<config::Persistor> persistor, ErrorHandler on_error)
    : store_(persistor, std::move(on_error), InitialData(*persistor)) {}

template <typename T>
T CFConfigStore::get(T CFConfigData::*field) {
  return store_.Read([field](const CFConfigData& d) { return d.*field; });
}

template <typename T>
void CFConfigStore::set(T CFConfigData::*field, const T& value) {
  store_.WriteFull([&](CFConfigData& d) { d.*field = value; });
}

std::string CFConfigStore::APIEndpoint() { return get(&CFConfigData::Target); }
std::string CFConfigStore::APIVersion() { return get(&CFConfigData::APIVersion); }
std::string CFConfigStore::AuthenticationEndpoint() {
  return get(&CFConfigData::AuthorizationEndpoint);
}

void CFConfigStore::ClearSession() {
  store_.WriteFull([](CFConfigData& d) {
    d.AccessToken.clear();
    d.RefreshToken.clear();
    d.OrganizationFields = {};
    d.SpaceFields = {};
  });
}

config::OrganizationFields CFConfigStore::CurrentOrganization() {
  return get(&CFConfigData::OrganizationFields);
}
config::SpaceFields CFConfigStore::CurrentSpace() { return get(&CFConfigData::SpaceFields); }
std::string CFConfigStore::DopplerEndpoint() { return get(&CFConfigData::DopplerEndpoint); }

bool CFConfigStore::HasAPIEndpoint() {
  return store_.Read(
      [](const CFConfigData& d) { return !d.APIVersion.empty() && !d.Target.empty(); });
}
bool CFConfigStore::HasTargetedOrganization() {
  const auto org = CurrentOrganization();
  return !org.GUID.empty() && !org.Name.empty();
}
bool CFConfigStore::HasTargetedSpace() {
  const auto space = CurrentSpace();
  return !space.GUID.empty() && !space.Name.empty();
}
bool CFConfigStore::IsLoggedIn() { return !UAAToken().empty(); }

std::string CFConfigStore::LoggregatorEndpoint() { return get(&CFConfigData::LoggregatorEndpoint); }
std::string CFConfigStore::MinCFCLIVersion() { return get(&CFConfigData::MinCLIVersion); }
std::string CFConfigStore::MinRecommendedCFCLIVersion() {
  return get(&CFConfigData::MinRecommendedCLIVersion);
}
std::string CFConfigStore::RoutingAPIEndpoint() { return get(&CFConfigData::RoutingAPIEndpoint); }
std::string CFConfigStore::SSHOAuthClient() { return get(&CFConfigData::SSHOAuthClient); }

void CFConfigStore::SetAPIEndpoint(const std::string& v) { set(&CFConfigData::Target, v); }
void CFConfigStore::SetAPIVersion(const std::string& v) { set(&CFConfigData::APIVersion, v); }
void CFConfigStore::SetAuthenticationEndpoint(const std::string& v) {
  set(&CFConfigData::AuthorizationEndpoint, v);
}
void CFConfigStore::SetDopplerEndpoint(const std::string& v) {
  set(&CFConfigData::DopplerEndpoint, v);
}
void CFConfigStore::SetLoggregatorEndpoint(const std::string& v) {
  set(&CFConfigData::LoggregatorEndpoint, v);
}
void CFConfigStore::SetMinCFCLIVersion(const std::string& v) {
  set(&CFConfigData::MinCLIVersion, v);
}
void CFConfigStore::SetMinRecommendedCFCLIVersion(const std::string& v) {
  set(&CFConfigData::MinRecommendedCLIVersion, v);
}
void CFConfigStore::SetOrganization(const config::OrganizationFields& v) {
  set(&CFConfigData::OrganizationFields, v);
}
void CFConfigStore::SetRoutingAPIEndpoint(const std::string& v) {
  set(&CFConfigData::RoutingAPIEndpoint, v);
}
void CFConfigStore::SetSSHOAuthClient(const std::string& v) {
  set(&CFConfigData::SSHOAuthClient, v);
}
void CFConfigStore::SetSpace(const config::SpaceFields& v) { set(&CFConfigData::SpaceFields, v); }
void CFConfigStore::SetUAAEndpoint(const std::string& v) { set(&CFConfigData::UaaEndpoint, v); }
void CFConfigStore::SetUAARefreshToken(const std::string& token) {
  store_.WriteRaw(&CFConfigData::RefreshToken, "RefreshToken", token);
}
void CFConfigStore::SetUAAToken(const std::string& token) {
  store_.WriteRaw(&CFConfigData::AccessToken, "AccessToken", token);
}

std::string CFConfigStore::UAAEndpoint() { return get(&CFConfigData::UaaEndpoint); }
std::string CFConfigStore::UAARefreshToken() { return get(&CFConfigData::RefreshToken); }
std::string CFConfigStore::UAAToken() { return get(&CFConfigData::AccessToken); }

void CFConfigStore::UnsetAPI() {
  store_.WriteFull([](CFConfigData& d) {
    d.APIVersion.clear();
    d.Target.clear();
    d.AuthorizationEndpoint.clear();
    d.UaaEndpoint.clear();
    d.RoutingAPIEndpoint.clear();
    d.LoggregatorEndpoint.clear();
    d.DopplerEndpoint.clear();
  });
}

std::string CFConfigStore::UserEmail() {
  return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Email; });
}
std::string CFConfigStore::UserGUID() {
  return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).UserGUID; });
}
std::string CFConfigStore::Username() {
  return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Username; });
}

void CFConfigStore::SetSSLDisabled(bool v) { set(&CFConfigData::SSLDisabled, v); }
void CFConfigStore::SetTrace(const std::string& v) { set(&CFConfigData::Trace, v); }
void CFConfigStore::SetColorEnabled(const std::string& v) { set(&CFConfigData::ColorEnabled, v); }
void CFConfigStore::SetLocale(const std::string& v) { set(&CFConfigData::Locale, v); }
bool CFConfigStore::IsSSLDisabled() { return get(&CFConfigData::SSLDisabled); }
std::string CFConfigStore::Trace() { return get(&CFConfigData::Trace); }
std::string CFConfigStore::ColorEnabled() { return get(&CFConfigData::ColorEnabled); }
std::string CFConfigStore::Locale() { return get(&CFConfigData::Locale); }

}  // namespace config
