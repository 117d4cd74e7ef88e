// The IAM token service: where it is, and the requests that get, renew and
// convert tokens.
#pragma once
#include <memory>
#include <string>

#include "auth/token.hpp"
#include "common/error.hpp"
#include "common/rest/client.hpp"
#include "config/token_info.hpp"

namespace auth {

/// Where the IAM token service is.
struct IAMConfig {
  /// The full URL of the token endpoint; requests go to it as it stands.
  std::string TokenEndpoint;
};

/// The two tokens of an answer that carries both.
struct IAMAndUAATokens {
  /// The IAM token.
  Token IAMToken;
  /// The UAA token.
  Token UAAToken;
};

/// Obtains and refreshes tokens from the IAM token service. A failed call
/// returns empty tokens with an InvalidTokenError, a ServerError, or the REST
/// client's error unchanged.
class IAMAuthRepository {
 public:
  virtual ~IAMAuthRepository() = default;

  /// An IAM token for an API key.
  virtual common::Result<Token> AuthenticateAPIKey(const std::string& api_key) = 0;
  /// An IAM token for a user name and password.
  virtual common::Result<Token> AuthenticatePassword(const std::string& username,
                                                     const std::string& password) = 0;
  /// An IAM token for a one-time passcode.
  virtual common::Result<Token> AuthenticateSSO(const std::string& passcode) = 0;
  /// A UAA token derived from an IAM access token.
  virtual common::Result<Token> GetUAAToken(const std::string& iam_access_token) = 0;
  /// A fresh IAM token for a refresh token.
  virtual common::Result<Token> RefreshToken(const std::string& refresh_token) = 0;
  /// A fresh IAM token linked to the given accounts.
  virtual common::Result<Token> RefreshTokenToLinkAccounts(
      const std::string& refresh_token, const config::AccountsInfo& accounts) = 0;
  /// A fresh IAM token linked to the given accounts and a UAA token, from one answer.
  virtual common::Result<IAMAndUAATokens> RefreshTokenToLinkAccountsAndGetUAAToken(
      const std::string& refresh_token, const config::AccountsInfo& accounts) = 0;
};

/// The repository for the endpoint of `config`, sending through `client`.
std::unique_ptr<IAMAuthRepository> NewIAMAuthRepository(IAMConfig config,
                                                        common::rest::Client client);

}  // namespace auth
