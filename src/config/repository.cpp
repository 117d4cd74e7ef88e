#include "config/repository.hpp"

#include <vector>

#include "config/config_helpers.hpp"
#include "config/disk_persistor.hpp"

namespace config {

std::shared_ptr<ReadWriter> NewCoreConfig(ErrorHandler errHandler) {
  return NewCoreConfigFromPath(config::CFConfigFilePath(), config::ConfigFilePath(),
                               std::move(errHandler));
}

std::shared_ptr<ReadWriter> NewCoreConfigFromPath(const std::string& cfConfigPath,
                                                  const std::string& nbConfigPath,
                                                  ErrorHandler errHandler) {
  return NewCoreConfigFromPersistor(std::make_shared<config::DiskPersistor>(cfConfigPath),
                                    std::make_shared<config::DiskPersistor>(nbConfigPath),
                                    std::move(errHandler));
}

std::shared_ptr<ReadWriter> NewCoreConfigFromPersistor(
    std::shared_ptr<config::Persistor> cfPersistor,
    std::shared_ptr<config::Persistor> nbPersistor, ErrorHandler errHandler) {
  auto cf = std::make_shared<cfConfig>(std::move(cfPersistor), errHandler);
  auto nb = std::make_shared<nbConfig>(std::move(nbPersistor), std::move(errHandler));
  return std::make_shared<repository>(std::move(nb), std::move(cf));
}

std::shared_ptr<config::CFConfig> repository::CFConfig() { return cfConfig_; }
bool repository::HasTargetedCF() { return cfConfig_->HasAPIEndpoint(); }

std::string repository::CloudName() {
  const std::string id = nb_->CurrentRegion().ID;
  if (id.empty()) return {};
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto colon = id.find(':', start);
    parts.push_back(id.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 3) return {};
  if (parts[0] != "kestrix") return parts[0];
  if (parts[1] == "yp") return "nimbra";
  if (parts[1].starts_with("ys")) return "staging";
  return {};
}

std::string repository::CloudType() { return nb_->CurrentRegion().Type; }

// The shared settings and resets change the core file first, then the Cloud
// Foundry file, each under its own lock.
void repository::SetSSLDisabled(bool v) {
  nb_->SetSSLDisabled(v);
  cfConfig_->SetSSLDisabled(v);
}
void repository::SetColorEnabled(const std::string& v) {
  nb_->SetColorEnabled(v);
  cfConfig_->SetColorEnabled(v);
}
void repository::SetTrace(const std::string& v) {
  nb_->SetTrace(v);
  cfConfig_->SetTrace(v);
}
void repository::SetLocale(const std::string& v) {
  nb_->SetLocale(v);
  cfConfig_->SetLocale(v);
}
void repository::UnsetAPI() {
  nb_->UnsetAPI();
  cfConfig_->UnsetAPI();
}
void repository::ClearSession() {
  nb_->ClearSession();
  cfConfig_->ClearSession();
}

std::string repository::APIEndpoint() { return nb_->APIEndpoint(); }
std::string repository::CLIInfoEndpoint() { return nb_->CLIInfoEndpoint(); }
bool repository::CheckCLIVersionDisabled() { return nb_->CheckCLIVersionDisabled(); }
std::string repository::ColorEnabled() { return nb_->ColorEnabled(); }
std::string repository::ConsoleEndpoint() { return nb_->ConsoleEndpoint(); }
config::Account repository::CurrentAccount() { return nb_->CurrentAccount(); }
config::Region repository::CurrentRegion() { return nb_->CurrentRegion(); }
config::ResourceGroup repository::CurrentResourceGroup() { return nb_->CurrentResourceGroup(); }
int64_t repository::HTTPTimeout() { return nb_->HTTPTimeout(); }
bool repository::HasAPIEndpoint() { return nb_->HasAPIEndpoint(); }
bool repository::HasTargetedAccount() { return nb_->HasTargetedAccount(); }
bool repository::HasTargetedResourceGroup() { return nb_->HasTargetedResourceGroup(); }
std::string repository::IAMEndpoint() { return nb_->IAMEndpoint(); }
std::string repository::IAMID() { return nb_->IAMID(); }
std::string repository::IAMRefreshToken() { return nb_->IAMRefreshToken(); }
std::string repository::IAMToken() { return nb_->IAMToken(); }
std::string repository::IMSAccountID() { return nb_->IMSAccountID(); }
bool repository::IsLoggedIn() { return nb_->IsLoggedIn(); }
bool repository::IsSSLDisabled() { return nb_->IsSSLDisabled(); }
std::string repository::Locale() { return nb_->Locale(); }
std::pair<config::PluginRepo, bool> repository::PluginRepo(const std::string& name) {
  return nb_->PluginRepo(name);
}
std::vector<config::PluginRepo> repository::PluginRepos() { return nb_->PluginRepos(); }
std::string repository::SDKVersion() { return nb_->SDKVersion(); }
void repository::SetAPIEndpoint(const std::string& v) { nb_->SetAPIEndpoint(v); }
void repository::SetAccount(const config::Account& v) { nb_->SetAccount(v); }
void repository::SetCLIInfoEndpoint(const std::string& v) { nb_->SetCLIInfoEndpoint(v); }
void repository::SetCheckCLIVersionDisabled(bool v) { nb_->SetCheckCLIVersionDisabled(v); }
void repository::SetConsoleEndpoint(const std::string& v) { nb_->SetConsoleEndpoint(v); }
void repository::SetHTTPTimeout(int64_t v) { nb_->SetHTTPTimeout(v); }
void repository::SetIAMEndpoint(const std::string& v) { nb_->SetIAMEndpoint(v); }
void repository::SetIAMRefreshToken(const std::string& v) { nb_->SetIAMRefreshToken(v); }
void repository::SetIAMToken(const std::string& v) { nb_->SetIAMToken(v); }
void repository::SetPluginRepo(const config::PluginRepo& v) { nb_->SetPluginRepo(v); }
void repository::SetRegion(const config::Region& v) { nb_->SetRegion(v); }
void repository::SetResourceGroup(const config::ResourceGroup& v) { nb_->SetResourceGroup(v); }
void repository::SetUsageStatsDisabled(bool v) { nb_->SetUsageStatsDisabled(v); }
std::string repository::Trace() { return nb_->Trace(); }
void repository::UnsetPluginRepo(const std::string& name) { nb_->UnsetPluginRepo(name); }
bool repository::UsageStatsDisabled() { return nb_->UsageStatsDisabled(); }
std::string repository::UserEmail() { return nb_->UserEmail(); }

}  // namespace config
