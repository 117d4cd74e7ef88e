// The Cloud Foundry UAA server: where it is, and the renewal of UAA tokens.
#pragma once
#include <memory>
#include <string>

#include "auth/token.hpp"
#include "common/error.hpp"
#include "common/rest/client.hpp"

namespace auth {

/// Where the Cloud Foundry UAA server is.
struct UAAConfig {
  /// The server's base URL; "/oauth/token" is appended.
  std::string UAAEndpoint;
};

/// Obtains and refreshes tokens from a UAA server. A failed call returns an
/// empty token with an InvalidTokenError, a ServerError, or the REST client's
/// error unchanged.
class UAARepository {
 public:
  virtual ~UAARepository() = default;

  /// A token for an API key.
  virtual common::Result<Token> AuthenticateAPIKey(const std::string& api_key) = 0;
  /// A token for a user name and password.
  virtual common::Result<Token> AuthenticatePassword(const std::string& username,
                                                     const std::string& password) = 0;
  /// A token for a user name and password, connected to an IAM token.
  virtual common::Result<Token> AuthenticatePasswordAndConnectIAM(
      const std::string& username, const std::string& password,
      const std::string& iam_access_token) = 0;
  /// A token for a one-time passcode.
  virtual common::Result<Token> AuthenticateSSO(const std::string& passcode) = 0;
  /// A token for a one-time passcode, connected to an IAM token.
  virtual common::Result<Token> AuthenticateSSOAndConnectIAM(
      const std::string& passcode, const std::string& iam_access_token) = 0;
  /// A token granted for an IAM access token.
  virtual common::Result<Token> AuthenticateWithIAMToken(const std::string& iam_access_token) = 0;
  /// A fresh token for a refresh token.
  virtual common::Result<Token> RefreshToken(const std::string& refresh_token) = 0;
  /// Ends the connection of `uaa_token` (the stored form) to IAM.
  virtual common::Error DisconnectIAM(const std::string& uaa_token) = 0;
};

/// The repository for the server of `config`, sending through `client`.
std::unique_ptr<UAARepository> NewUAARepository(UAAConfig config, common::rest::Client client);

}  // namespace auth
