#include "auth/iam_auth_repository.hpp"

#include <map>

#include "common/rest/basic_auth.hpp"
#include "auth/iam_client_settings.hpp"
#include "auth/send_request.hpp"

namespace auth {
namespace {

constexpr char kInvalidTokenCode[] = "NBNIM0407E";

// The grant types of the IAM token service.
constexpr char kAPIKeyGrant[] = "urn:kestrix:params:oauth:grant-type:apikey";
constexpr char kPasswordGrant[] = "password";
constexpr char kPasscodeGrant[] = "urn:kestrix:params:oauth:grant-type:passcode";
constexpr char kDeriveGrant[] = "urn:kestrix:params:oauth:grant-type:derive";
constexpr char kRefreshGrant[] = "refresh_token";

struct tokenRequest {
  bool iamTokenRequired = true;
  bool uaaTokenRequired = false;
  std::string grantType;
  std::map<std::string, std::string> data;
};

struct tokenResponse {
  std::string AccessToken;
  std::string RefreshToken;
  std::string UAAAccessToken;
  std::string UAARefreshToken;
  std::string TokenType;

  static constexpr auto Fields() {
    using common::Key;
    using R = tokenResponse;
    return std::tuple{Key("access_token", &R::AccessToken), Key("refresh_token", &R::RefreshToken),
                      Key("uaa_token", &R::UAAAccessToken),
                      Key("uaa_refresh_token", &R::UAARefreshToken),
                      Key("token_type", &R::TokenType)};
  }

  Token iamToken() const { return {AccessToken, RefreshToken, TokenType}; }
  Token uaaToken() const { return {UAAAccessToken, UAARefreshToken, TokenType}; }
};

struct IAMError {
  std::string ErrorCode;
  std::string ErrorMessage;
  std::string ErrorDetails;

  static constexpr auto Fields() {
    using common::Key;
    return std::tuple{Key("errorCode", &IAMError::ErrorCode),
                      Key("errorMessage", &IAMError::ErrorMessage),
                      Key("errorDetails", &IAMError::ErrorDetails)};
  }

  const std::string& detailsOrMessage() const {
    return ErrorDetails.empty() ? ErrorMessage : ErrorDetails;
  }
  const std::string& code() const { return ErrorCode; }
  const std::string& description() const { return detailsOrMessage(); }
};

class iamAuthRepository : public IAMAuthRepository {
 public:
  iamAuthRepository(IAMConfig config, common::rest::Client client)
      : config_(std::move(config)), client_(std::move(client)) {}

  common::Result<Token> AuthenticateAPIKey(const std::string& apiKey) override {
    return iamOnly({.grantType = kAPIKeyGrant, .data = {{"apikey", apiKey}}});
  }

  common::Result<Token> AuthenticatePassword(const std::string& username,
                                             const std::string& password) override {
    return iamOnly(
        {.grantType = kPasswordGrant, .data = {{"username", username}, {"password", password}}});
  }

  common::Result<Token> AuthenticateSSO(const std::string& passcode) override {
    return iamOnly({.grantType = kPasscodeGrant, .data = {{"passcode", passcode}}});
  }

  common::Result<Token> GetUAAToken(const std::string& iamAccessToken) override {
    auto r = getToken({.iamTokenRequired = false,
                       .uaaTokenRequired = true,
                       .grantType = kDeriveGrant,
                       .data = {{"access_token", iamAccessToken}}});
    if (r.err) return {{}, r.err};
    return {r.value.uaaToken(), {}};
  }

  common::Result<Token> RefreshToken(const std::string& refreshToken) override {
    return iamOnly({.grantType = kRefreshGrant, .data = {{"refresh_token", refreshToken}}});
  }

  common::Result<Token> RefreshTokenToLinkAccounts(
      const std::string& refreshToken, const config::AccountsInfo& accounts) override {
    return iamOnly({.grantType = kRefreshGrant, .data = linkData(refreshToken, accounts)});
  }

  common::Result<IAMAndUAATokens> RefreshTokenToLinkAccountsAndGetUAAToken(
      const std::string& refreshToken, const config::AccountsInfo& accounts) override {
    auto r = getToken({.uaaTokenRequired = true,
                       .grantType = kRefreshGrant,
                       .data = linkData(refreshToken, accounts)});
    if (r.err) return {{}, r.err};
    return {{r.value.iamToken(), r.value.uaaToken()}, {}};
  }

 private:
  static std::map<std::string, std::string> linkData(const std::string& refreshToken,
                                                     const config::AccountsInfo& accounts) {
    return {{"refresh_token", refreshToken},
            {"bss_account", accounts.AccountID},
            {"ims_account", accounts.IMSAccountID}};
  }

  common::Result<Token> iamOnly(const tokenRequest& req) {
    auto r = getToken(req);
    if (r.err) return {{}, r.err};
    return {r.value.iamToken(), {}};
  }

  common::Result<tokenResponse> getToken(const tokenRequest& req) {
    auto r = common::rest::PostRequest(config_.TokenEndpoint);
    r.Set("Authorization", common::rest::BasicAuthorization(IAMClientID(), IAMClientSecret()));
    std::string responseType;
    if (req.iamTokenRequired) responseType = "cloud_iam";
    if (req.uaaTokenRequired) responseType += responseType.empty() ? "uaa" : ",uaa";
    r.Field("response_type", responseType);
    if (req.uaaTokenRequired) {
      r.Field("uaa_client_id", "cf");
      r.Field("uaa_client_secret", "");
    }
    r.Field("grant_type", req.grantType);
    for (const auto& [key, value] : req.data) r.Field(key, value);

    common::Result<tokenResponse> out;
    out.err = sendRequest<IAMError>(client_, r, common::rest::Target::JSON(out.value), kInvalidTokenCode);
    if (out.err) out.value = {};
    return out;
  }

  IAMConfig config_;
  common::rest::Client client_;
};

}  // namespace

std::unique_ptr<IAMAuthRepository> NewIAMAuthRepository(IAMConfig config, common::rest::Client client) {
  return std::make_unique<iamAuthRepository>(std::move(config), std::move(client));
}

}  // namespace auth
