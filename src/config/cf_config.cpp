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

cfConfig::cfConfig(std::shared_ptr<config::Persistor> persistor, ErrorHandler onError)
    : store_(persistor, std::move(onError), InitialData(*persistor)) {}

template <typename T>
T cfConfig::get(T CFConfigData::*field) {
  return store_.Read([field](const CFConfigData& d) { return d.*field; });
}

template <typename T>
void cfConfig::set(T CFConfigData::*field, const T& value) {
  store_.WriteFull([&](CFConfigData& d) { d.*field = value; });
}

std::string cfConfig::APIEndpoint() { return get(&CFConfigData::Target); }
std::string cfConfig::APIVersion() { return get(&CFConfigData::APIVersion); }
std::string cfConfig::AuthenticationEndpoint() { return get(&CFConfigData::AuthorizationEndpoint); }

void cfConfig::ClearSession() {
  store_.WriteFull([](CFConfigData& d) {
    d.AccessToken.clear();
    d.RefreshToken.clear();
    d.OrganizationFields = {};
    d.SpaceFields = {};
  });
}

config::OrganizationFields cfConfig::CurrentOrganization() {
  return get(&CFConfigData::OrganizationFields);
}
config::SpaceFields cfConfig::CurrentSpace() { return get(&CFConfigData::SpaceFields); }
std::string cfConfig::DopplerEndpoint() { return get(&CFConfigData::DopplerEndpoint); }

bool cfConfig::HasAPIEndpoint() {
  return store_.Read(
      [](const CFConfigData& d) { return !d.APIVersion.empty() && !d.Target.empty(); });
}
bool cfConfig::HasTargetedOrganization() {
  const auto org = CurrentOrganization();
  return !org.GUID.empty() && !org.Name.empty();
}
bool cfConfig::HasTargetedSpace() {
  const auto space = CurrentSpace();
  return !space.GUID.empty() && !space.Name.empty();
}
bool cfConfig::IsLoggedIn() { return !UAAToken().empty(); }

std::string cfConfig::LoggregatorEndpoint() { return get(&CFConfigData::LoggregatorEndpoint); }
std::string cfConfig::MinCFCLIVersion() { return get(&CFConfigData::MinCLIVersion); }
std::string cfConfig::MinRecommendedCFCLIVersion() {
  return get(&CFConfigData::MinRecommendedCLIVersion);
}
std::string cfConfig::RoutingAPIEndpoint() { return get(&CFConfigData::RoutingAPIEndpoint); }
std::string cfConfig::SSHOAuthClient() { return get(&CFConfigData::SSHOAuthClient); }

void cfConfig::SetAPIEndpoint(const std::string& v) { set(&CFConfigData::Target, v); }
void cfConfig::SetAPIVersion(const std::string& v) { set(&CFConfigData::APIVersion, v); }
void cfConfig::SetAuthenticationEndpoint(const std::string& v) {
  set(&CFConfigData::AuthorizationEndpoint, v);
}
void cfConfig::SetDopplerEndpoint(const std::string& v) { set(&CFConfigData::DopplerEndpoint, v); }
void cfConfig::SetLoggregatorEndpoint(const std::string& v) {
  set(&CFConfigData::LoggregatorEndpoint, v);
}
void cfConfig::SetMinCFCLIVersion(const std::string& v) { set(&CFConfigData::MinCLIVersion, v); }
void cfConfig::SetMinRecommendedCFCLIVersion(const std::string& v) {
  set(&CFConfigData::MinRecommendedCLIVersion, v);
}
void cfConfig::SetOrganization(const config::OrganizationFields& v) {
  set(&CFConfigData::OrganizationFields, v);
}
void cfConfig::SetRoutingAPIEndpoint(const std::string& v) {
  set(&CFConfigData::RoutingAPIEndpoint, v);
}
void cfConfig::SetSSHOAuthClient(const std::string& v) { set(&CFConfigData::SSHOAuthClient, v); }
void cfConfig::SetSpace(const config::SpaceFields& v) { set(&CFConfigData::SpaceFields, v); }
void cfConfig::SetUAAEndpoint(const std::string& v) { set(&CFConfigData::UaaEndpoint, v); }
void cfConfig::SetUAARefreshToken(const std::string& token) {
  store_.WriteRaw(&CFConfigData::RefreshToken, "RefreshToken", token);
}
void cfConfig::SetUAAToken(const std::string& token) {
  store_.WriteRaw(&CFConfigData::AccessToken, "AccessToken", token);
}

std::string cfConfig::UAAEndpoint() { return get(&CFConfigData::UaaEndpoint); }
std::string cfConfig::UAARefreshToken() { return get(&CFConfigData::RefreshToken); }
std::string cfConfig::UAAToken() { return get(&CFConfigData::AccessToken); }

void cfConfig::UnsetAPI() {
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

std::string cfConfig::UserEmail() {
  return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Email; });
}
std::string cfConfig::UserGUID() {
  return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).UserGUID; });
}
std::string cfConfig::Username() {
  return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Username; });
}

void cfConfig::SetSSLDisabled(bool v) { set(&CFConfigData::SSLDisabled, v); }
void cfConfig::SetTrace(const std::string& v) { set(&CFConfigData::Trace, v); }
void cfConfig::SetColorEnabled(const std::string& v) { set(&CFConfigData::ColorEnabled, v); }
void cfConfig::SetLocale(const std::string& v) { set(&CFConfigData::Locale, v); }
bool cfConfig::IsSSLDisabled() { return get(&CFConfigData::SSLDisabled); }
std::string cfConfig::Trace() { return get(&CFConfigData::Trace); }
std::string cfConfig::ColorEnabled() { return get(&CFConfigData::ColorEnabled); }
std::string cfConfig::Locale() { return get(&CFConfigData::Locale); }

}  // namespace config
