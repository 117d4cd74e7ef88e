/*
 * Gives typed access to the cf configuration, one small method per setting, over a shared store
 * that does the reading and writing. Getters copy a single field out through Field, and most
 * setters replace one through SetField; the two tokens are written by a separate raw path.
 * Questions such as whether someone is logged in or who the user is are answered from the stored
 * fields at each call, so no derived state can go stale. Operations that touch several fields do
 * so inside one store call.
 */
#include "config/cf_config.hpp"

#include "config/token_info.hpp"

namespace config {
namespace {

// Builds the data the store starts from. The community plugin repository is added only when the
// persistor has nothing yet, so a user who removed it from an existing configuration does not get
// it back from here.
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

// The pointer must not be null. It is copied, not moved, into the store, because the same call
// also dereferences it for InitialData and the order in which arguments are evaluated is not
// fixed.
CFConfigStore::CFConfigStore(std::shared_ptr<config::Persistor> persistor, ErrorHandler on_error)
    : store_(persistor, std::move(on_error), InitialData(*persistor)) {}

template <typename T>
T CFConfigStore::Field(T CFConfigData::*field) {
  // The lambda's deduced return type is a plain value, so the field is copied while the store has
  // the data in hand, and no reference into it gets out.
  return store_.Read([field](const CFConfigData& d) { return d.*field; });
}

template <typename T>
void CFConfigStore::SetField(T CFConfigData::*field, const T& value) {
  store_.WriteFull([&](CFConfigData& d) { d.*field = value; });
}

std::string CFConfigStore::APIEndpoint() { return Field(&CFConfigData::Target); }
std::string CFConfigStore::APIVersion() { return Field(&CFConfigData::APIVersion); }
std::string CFConfigStore::AuthenticationEndpoint() {
  return Field(&CFConfigData::AuthorizationEndpoint);
}

// Forgets the login and the targeted organization and space together, but leaves the endpoints and
// preferences, so the same API can be logged in to again. Afterwards IsLoggedIn,
// HasTargetedOrganization and HasTargetedSpace are false.
void CFConfigStore::ClearSession() {
  store_.WriteFull([](CFConfigData& d) {
    d.AccessToken.clear();
    d.RefreshToken.clear();
    d.OrganizationFields = {};
    d.SpaceFields = {};
  });
}

config::OrganizationFields CFConfigStore::CurrentOrganization() {
  return Field(&CFConfigData::OrganizationFields);
}
config::SpaceFields CFConfigStore::CurrentSpace() { return Field(&CFConfigData::SpaceFields); }
std::string CFConfigStore::DopplerEndpoint() { return Field(&CFConfigData::DopplerEndpoint); }

bool CFConfigStore::HasAPIEndpoint() {
  // Tests both fields within one read, so they come from the same state of the data; a target
  // without a version does not count.
  return store_.Read(
      [](const CFConfigData& d) { return !d.APIVersion.empty() && !d.Target.empty(); });
}
bool CFConfigStore::HasTargetedOrganization() {
  // One copy serves both tests, so GUID and name belong to the same organization.
  const auto org = CurrentOrganization();
  return !org.GUID.empty() && !org.Name.empty();
}
bool CFConfigStore::HasTargetedSpace() {
  const auto space = CurrentSpace();
  return !space.GUID.empty() && !space.Name.empty();
}
// Asks only whether an access token is stored; its expiry and the refresh token play no part.
bool CFConfigStore::IsLoggedIn() { return !UAAToken().empty(); }

std::string CFConfigStore::LoggregatorEndpoint() {
  return Field(&CFConfigData::LoggregatorEndpoint);
}
std::string CFConfigStore::MinCFCLIVersion() { return Field(&CFConfigData::MinCLIVersion); }
std::string CFConfigStore::MinRecommendedCFCLIVersion() {
  return Field(&CFConfigData::MinRecommendedCLIVersion);
}
std::string CFConfigStore::RoutingAPIEndpoint() { return Field(&CFConfigData::RoutingAPIEndpoint); }
std::string CFConfigStore::SSHOAuthClient() { return Field(&CFConfigData::SSHOAuthClient); }

// Writes the target alone: HasAPIEndpoint stays false until SetAPIVersion has stored a non-empty
// version as well.
void CFConfigStore::SetAPIEndpoint(const std::string& v) { SetField(&CFConfigData::Target, v); }
void CFConfigStore::SetAPIVersion(const std::string& v) { SetField(&CFConfigData::APIVersion, v); }
void CFConfigStore::SetAuthenticationEndpoint(const std::string& v) {
  SetField(&CFConfigData::AuthorizationEndpoint, v);
}
void CFConfigStore::SetDopplerEndpoint(const std::string& v) {
  SetField(&CFConfigData::DopplerEndpoint, v);
}
void CFConfigStore::SetLoggregatorEndpoint(const std::string& v) {
  SetField(&CFConfigData::LoggregatorEndpoint, v);
}
void CFConfigStore::SetMinCFCLIVersion(const std::string& v) {
  SetField(&CFConfigData::MinCLIVersion, v);
}
void CFConfigStore::SetMinRecommendedCFCLIVersion(const std::string& v) {
  SetField(&CFConfigData::MinRecommendedCLIVersion, v);
}
// Replaces the whole organization record and leaves the space as it was, so a caller that switches
// organizations has to deal with the old space itself.
void CFConfigStore::SetOrganization(const config::OrganizationFields& v) {
  SetField(&CFConfigData::OrganizationFields, v);
}
void CFConfigStore::SetRoutingAPIEndpoint(const std::string& v) {
  SetField(&CFConfigData::RoutingAPIEndpoint, v);
}
void CFConfigStore::SetSSHOAuthClient(const std::string& v) {
  SetField(&CFConfigData::SSHOAuthClient, v);
}
void CFConfigStore::SetSpace(const config::SpaceFields& v) {
  SetField(&CFConfigData::SpaceFields, v);
}
void CFConfigStore::SetUAAEndpoint(const std::string& v) {
  SetField(&CFConfigData::UaaEndpoint, v);
}
void CFConfigStore::SetUAARefreshToken(const std::string& token) {
  // The field is named twice, as a member pointer and as text; keep the two in step when renaming.
  store_.WriteRaw(&CFConfigData::RefreshToken, "RefreshToken", token);
}
void CFConfigStore::SetUAAToken(const std::string& token) {
  store_.WriteRaw(&CFConfigData::AccessToken, "AccessToken", token);
}

std::string CFConfigStore::UAAEndpoint() { return Field(&CFConfigData::UaaEndpoint); }
std::string CFConfigStore::UAARefreshToken() { return Field(&CFConfigData::RefreshToken); }
std::string CFConfigStore::UAAToken() { return Field(&CFConfigData::AccessToken); }

// Leaves the tokens, organization and space in place; ending the session as well takes
// ClearSession. With target and version both empty, HasAPIEndpoint turns false.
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

// The three user getters decode the access token afresh each time, so a new token changes their
// answers at once, without a separate user record to update.
std::string CFConfigStore::UserEmail() {
  return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Email; });
}
std::string CFConfigStore::UserGUID() {
  return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).UserGUID; });
}
std::string CFConfigStore::Username() {
  return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Username; });
}

void CFConfigStore::SetSSLDisabled(bool v) { SetField(&CFConfigData::SSLDisabled, v); }
void CFConfigStore::SetTrace(const std::string& v) { SetField(&CFConfigData::Trace, v); }
// Held as text and stored as given, with no check here that it reads as a yes or no.
void CFConfigStore::SetColorEnabled(const std::string& v) {
  SetField(&CFConfigData::ColorEnabled, v);
}
void CFConfigStore::SetLocale(const std::string& v) { SetField(&CFConfigData::Locale, v); }
bool CFConfigStore::IsSSLDisabled() { return Field(&CFConfigData::SSLDisabled); }
std::string CFConfigStore::Trace() { return Field(&CFConfigData::Trace); }
std::string CFConfigStore::ColorEnabled() { return Field(&CFConfigData::ColorEnabled); }
std::string CFConfigStore::Locale() { return Field(&CFConfigData::Locale); }

}  // namespace config
