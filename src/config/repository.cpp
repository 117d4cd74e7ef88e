/*
 * Builds the host configuration and answers its calls from two stores, one over the core file and
 * one over the Cloud Foundry file. The factory functions form a chain: paths become disk
 * persistors, persistors become stores, and one repository joins the stores behind the interface.
 * A call then either goes to a single store, writes to both in turn, or works its answer out of
 * the stored region. The repository keeps no settings of its own, so a read gives what the store
 * returns at that moment.
 */
#include "config/repository.hpp"

#include <vector>

#include "common/strings.hpp"
#include "config/disk_persistor.hpp"
#include "config/locations.hpp"

namespace config {

std::shared_ptr<ReadWriter> NewCoreConfig(ErrorHandler err_handler) {
  return NewCoreConfigFromPath(config::CFConfigFilePath(), config::ConfigFilePath(),
                               std::move(err_handler));
}

// Both paths are plain strings, so the compiler would not notice them swapped, and each store
// would then work on the other's file.
std::shared_ptr<ReadWriter> NewCoreConfigFromPath(const std::string& cf_config_path,
                                                  const std::string& nb_config_path,
                                                  ErrorHandler err_handler) {
  return NewCoreConfigFromPersistor(std::make_shared<config::DiskPersistor>(cf_config_path),
                                    std::make_shared<config::DiskPersistor>(nb_config_path),
                                    std::move(err_handler));
}

std::shared_ptr<ReadWriter> NewCoreConfigFromPersistor(
    std::shared_ptr<config::Persistor> cf_persistor,
    std::shared_ptr<config::Persistor> nb_persistor, ErrorHandler err_handler) {
  // The handler is copied here and moved only on the next line; moving it here would leave the
  // core store with a moved-from one.
  auto cf = std::make_shared<CFConfigStore>(std::move(cf_persistor), err_handler);
  auto nb = std::make_shared<NBConfigStore>(std::move(nb_persistor), std::move(err_handler));
  // The constructor takes the core store first, the reverse of the order used by the factories.
  return std::make_shared<StoreRepository>(std::move(nb), std::move(cf));
}

// The caller shares ownership, so the store outlives the repository if the caller still holds it.
std::shared_ptr<config::CFConfig> StoreRepository::CFConfig() { return cf_config_; }
// Asks the Cloud Foundry store, while `HasAPIEndpoint` asks the core store, so the two answers can
// differ.
bool StoreRepository::HasTargetedCF() { return cf_config_->HasAPIEndpoint(); }

// Needs an ID of exactly three parts split at colons: "kestrix:yp:a" gives "nimbra",
// "kestrix:ys1:a" gives "staging" and "acme:yp:a" gives "acme". With no region, or another number
// of parts, the name is empty.
std::string StoreRepository::CloudName() {
  const std::string id = nb_->CurrentRegion().ID;
  if (id.empty()) return {};
  const std::vector<std::string> parts = common::Split(id, ':');
  if (parts.size() != 3) return {};
  if (parts[0] != "kestrix") return parts[0];
  if (parts[1] == "yp") return "nimbra";
  // A prefix is enough here, whereas "yp" must match whole: "kestrix:yp1:a" falls through to the
  // empty name.
  if (parts[1].starts_with("ys")) return "staging";
  return {};
}

// Taken as stored, not derived from the ID, so it can be set while `CloudName` is empty.
std::string StoreRepository::CloudType() { return nb_->CurrentRegion().Type; }

// The shared settings and resets change the core file first, then the Cloud
// Foundry file, each under its own lock.
void StoreRepository::SetSSLDisabled(bool v) {
  // Nothing checks the outcome of the first write before the second starts, so the two files can
  // come to differ if one save fails.
  nb_->SetSSLDisabled(v);
  cf_config_->SetSSLDisabled(v);
}
void StoreRepository::SetColorEnabled(const std::string& v) {
  nb_->SetColorEnabled(v);
  cf_config_->SetColorEnabled(v);
}
void StoreRepository::SetTrace(const std::string& v) {
  nb_->SetTrace(v);
  cf_config_->SetTrace(v);
}
void StoreRepository::SetLocale(const std::string& v) {
  nb_->SetLocale(v);
  cf_config_->SetLocale(v);
}
void StoreRepository::UnsetAPI() {
  nb_->UnsetAPI();
  cf_config_->UnsetAPI();
}
void StoreRepository::ClearSession() {
  nb_->ClearSession();
  cf_config_->ClearSession();
}

std::string StoreRepository::APIEndpoint() { return nb_->APIEndpoint(); }
std::string StoreRepository::CLIInfoEndpoint() { return nb_->CLIInfoEndpoint(); }
bool StoreRepository::CheckCLIVersionDisabled() { return nb_->CheckCLIVersionDisabled(); }
std::string StoreRepository::ColorEnabled() { return nb_->ColorEnabled(); }
std::string StoreRepository::ConsoleEndpoint() { return nb_->ConsoleEndpoint(); }
config::Account StoreRepository::CurrentAccount() { return nb_->CurrentAccount(); }
config::Region StoreRepository::CurrentRegion() { return nb_->CurrentRegion(); }
config::ResourceGroup StoreRepository::CurrentResourceGroup() {
  return nb_->CurrentResourceGroup();
}
int64_t StoreRepository::HTTPTimeout() { return nb_->HTTPTimeout(); }
bool StoreRepository::HasAPIEndpoint() { return nb_->HasAPIEndpoint(); }
bool StoreRepository::HasTargetedAccount() { return nb_->HasTargetedAccount(); }
bool StoreRepository::HasTargetedResourceGroup() { return nb_->HasTargetedResourceGroup(); }
std::string StoreRepository::IAMEndpoint() { return nb_->IAMEndpoint(); }
std::string StoreRepository::IAMID() { return nb_->IAMID(); }
std::string StoreRepository::IAMRefreshToken() { return nb_->IAMRefreshToken(); }
std::string StoreRepository::IAMToken() { return nb_->IAMToken(); }
std::string StoreRepository::IMSAccountID() { return nb_->IMSAccountID(); }
bool StoreRepository::IsLoggedIn() { return nb_->IsLoggedIn(); }
bool StoreRepository::IsSSLDisabled() { return nb_->IsSSLDisabled(); }
std::string StoreRepository::Locale() { return nb_->Locale(); }
std::pair<config::PluginRepo, bool> StoreRepository::PluginRepo(const std::string& name) {
  return nb_->PluginRepo(name);
}
std::vector<config::PluginRepo> StoreRepository::PluginRepos() { return nb_->PluginRepos(); }
std::string StoreRepository::SDKVersion() { return nb_->SDKVersion(); }
void StoreRepository::SetAPIEndpoint(const std::string& v) { nb_->SetAPIEndpoint(v); }
void StoreRepository::SetAccount(const config::Account& v) { nb_->SetAccount(v); }
void StoreRepository::SetCLIInfoEndpoint(const std::string& v) { nb_->SetCLIInfoEndpoint(v); }
void StoreRepository::SetCheckCLIVersionDisabled(bool v) { nb_->SetCheckCLIVersionDisabled(v); }
void StoreRepository::SetConsoleEndpoint(const std::string& v) { nb_->SetConsoleEndpoint(v); }
void StoreRepository::SetHTTPTimeout(int64_t v) { nb_->SetHTTPTimeout(v); }
void StoreRepository::SetIAMEndpoint(const std::string& v) { nb_->SetIAMEndpoint(v); }
void StoreRepository::SetIAMRefreshToken(const std::string& v) { nb_->SetIAMRefreshToken(v); }
void StoreRepository::SetIAMToken(const std::string& v) { nb_->SetIAMToken(v); }
// Passed on as a pair, because calling the two single setters would save twice and let a new token
// be seen beside an old refresh token.
void StoreRepository::SetIAMTokens(const std::string& token, const std::string& refresh_token) {
  nb_->SetIAMTokens(token, refresh_token);
}
// The outcome goes back to the caller as a result, unlike that of the setters, which return
// nothing.
common::Result<IAMTokens> StoreRepository::RenewIAMTokens(const IAMTokenRenewal& renew,
                                                          std::chrono::milliseconds lock_wait) {
  return nb_->RenewIAMTokens(renew, lock_wait);
}
void StoreRepository::SetPluginRepo(const config::PluginRepo& v) { nb_->SetPluginRepo(v); }
void StoreRepository::SetRegion(const config::Region& v) { nb_->SetRegion(v); }
void StoreRepository::SetResourceGroup(const config::ResourceGroup& v) { nb_->SetResourceGroup(v); }
void StoreRepository::SetUsageStatsDisabled(bool v) { nb_->SetUsageStatsDisabled(v); }
// `SetTrace` writes to both stores but only the core value is read back, as with the colour,
// locale and SSL settings; a change made in the Cloud Foundry store alone does not show here.
std::string StoreRepository::Trace() { return nb_->Trace(); }
void StoreRepository::UnsetPluginRepo(const std::string& name) { nb_->UnsetPluginRepo(name); }
bool StoreRepository::UsageStatsDisabled() { return nb_->UsageStatsDisabled(); }
// Has no setter of its own: it follows the stored IAM token.
std::string StoreRepository::UserEmail() { return nb_->UserEmail(); }

}  // namespace config
