#include <chrono>
#include <optional>

#include "auth/iam_auth_repository.hpp"
#include "auth/uaa_repository.hpp"
#include "common/environment.hpp"
#include "common/rest/client.hpp"
#include "plugin/plugin_context.hpp"

namespace plugin {
namespace {

// A token answer is a few kilobytes; anything near this is not one.
constexpr size_t kTokenAnswerLimit = 1 << 20;

// Saved, a token with a control character in it (a line break above all)
// would be sent in a header by every later command and break each of them.
bool IsPrintable(std::string_view text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

common::Result<std::string> HostPluginContext::RefreshIAMToken() {
  // IAM_ENDPOINT redirects only the refresh; IAMEndpoint() keeps the configured value.
  std::string endpoint = common::EnvValue("IAM_ENDPOINT");
  if (endpoint.empty()) endpoint = config_->IAMEndpoint();
  if (endpoint.empty()) return {"", common::Error("IAM endpoint is not set")};

  common::rest::Client client = common::rest::NewClient();
  client.Deadline = std::chrono::seconds(kTokenRequestDeadlineSeconds);
  client.AnswerLimit = kTokenAnswerLimit;
  auto repository =
      auth::NewIAMAuthRepository(auth::IAMConfig{endpoint + "/identity/token"}, std::move(client));
  // The login this command found expired; the store is read again once the
  // lock is held.
  const std::string expired = config_->IAMToken();

  // Under the lock of the core file, so that commands started together
  // renew once: the others wait, then find the new login and use it (a
  // refresh token may be good for one use only).
  const common::Result<config::IAMTokens> stored = config_->RenewIAMTokens(
      [&](const config::IAMTokens& now) -> common::Result<std::optional<config::IAMTokens>> {
        if (now.token != expired) return {};
        const common::Result<auth::Token> token = repository->RefreshToken(now.refresh_token);
        if (token.err) return {std::nullopt, token.err};
        // Stored as it came, an answer without a usable access token would
        // log the user out ("Bearer" or nothing as the token) or break every
        // later request.
        if (token.value.AccessToken.empty() || !IsPrintable(token.value.AccessToken) ||
            !IsPrintable(token.value.TokenType) || !IsPrintable(token.value.RefreshToken)) {
          return {std::nullopt,
                  common::Error("the token service answered without a usable access token")};
        }
        // A service that does not rotate refresh tokens leaves the stored one valid.
        const std::string& refresh =
            token.value.RefreshToken.empty() ? now.refresh_token : token.value.RefreshToken;
        // One save: a cut save cannot pair the new access token with the
        // old refresh token. A failure goes to the repository's error handler.
        return {config::IAMTokens{token.value.Text(), refresh}, {}};
      });
  if (stored.err) return {"", stored.err};
  return {stored.value.token, {}};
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
