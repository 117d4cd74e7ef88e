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
  const std::string stored_refresh = config_->IAMRefreshToken();
  const common::Result<auth::Token> token = repository->RefreshToken(stored_refresh);
  if (token.err) return {"", token.err};
  // Stored as it came, an answer without an access token would log the user
  // out ("Bearer" or nothing as the token).
  if (token.value.AccessToken.empty()) {
    return {"", common::Error("the token service answered without an access token")};
  }
  // A service that does not rotate refresh tokens leaves the stored one valid.
  const std::string refresh =
      token.value.RefreshToken.empty() ? stored_refresh : token.value.RefreshToken;

  // One save: a cut save cannot pair the new access token with the old
  // refresh token. A failure goes to the repository's error handler.
  config_->SetIAMTokens(token.value.Text(), refresh);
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
