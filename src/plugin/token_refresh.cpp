#include <cstdlib>

#include "auth/iam_auth_repository.hpp"
#include "auth/uaa_repository.hpp"
#include "common/rest/client.hpp"
#include "plugin/plugin_context.hpp"

namespace plugin {

common::Result<std::string> HostPluginContext::RefreshIAMToken() {
  // IAM_ENDPOINT redirects only the refresh; IAMEndpoint() keeps the configured value.
  const char* env = std::getenv("IAM_ENDPOINT");
  std::string endpoint = env ? env : "";
  if (endpoint.empty()) endpoint = config_->IAMEndpoint();
  if (endpoint.empty()) return {"", common::Error("IAM endpoint is not set")};

  auto repository = auth::NewIAMAuthRepository(auth::IAMConfig{endpoint + "/identity/token"},
                                               common::rest::NewClient());
  const common::Result<auth::Token> token = repository->RefreshToken(config_->IAMRefreshToken());
  if (token.err) return {"", token.err};

  // Two saves: a failure of either goes to the repository's error handler.
  config_->SetIAMToken(token.value.Text());
  config_->SetIAMRefreshToken(token.value.RefreshToken);
  return {token.value.Text(), {}};
}

common::Result<std::string> CFConfigContext::RefreshUAAToken() {
  if (!store->HasAPIEndpoint()) {
    return {"", common::Error("CloudFoundry API endpoint is not set")};
  }
  auto repository = auth::NewUAARepository(auth::UAAConfig{store->AuthenticationEndpoint()},
                                           common::rest::NewClient());
  const common::Result<auth::Token> token = repository->RefreshToken(store->UAARefreshToken());
  if (token.err) return {"", token.err};

  store->SetUAAToken(token.value.Text());
  store->SetUAARefreshToken(token.value.RefreshToken);
  return {token.value.Text(), {}};
}

}  // namespace plugin
