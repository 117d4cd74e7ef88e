/*
 * Turns each kind of sign-in or renewal into one form POST to the token endpoint and picks the
 * wanted tokens out of the JSON answer. The public methods differ only in the TokenRequest they
 * fill and in the token pair they take from the TokenResponse; GetToken does the sending for them
 * all. Service errors are decoded as IAMError and sorted by SendRequest. Nothing from an answer is
 * kept between calls, so storing the returned tokens is up to the caller.
 */
#include "auth/iam_auth_repository.hpp"

#include <map>

#include "auth/iam_client_settings.hpp"
#include "auth/send_request.hpp"
#include "common/rest/basic_auth.hpp"

namespace auth {
namespace {

// SendRequest compares an error answer's code with this one: a match gives an InvalidTokenError,
// another non-empty code a ServerError.
constexpr char kInvalidTokenCode[] = "NBNIM0407E";

// The grant types of the IAM token service.
constexpr char kAPIKeyGrant[] = "urn:kestrix:params:oauth:grant-type:apikey";
constexpr char kPasswordGrant[] = "password";
constexpr char kPasscodeGrant[] = "urn:kestrix:params:oauth:grant-type:passcode";
constexpr char kDeriveGrant[] = "urn:kestrix:params:oauth:grant-type:derive";
constexpr char kRefreshGrant[] = "refresh_token";

// The defaults describe an IAM-only request, so most callers name just the grant and its data. The
// two flags decide the response_type field in GetToken.
struct TokenRequest {
  bool iam_token_required = true;
  bool uaa_token_required = false;
  std::string grant_type;
  std::map<std::string, std::string> data;
};

struct TokenResponse {
  std::string AccessToken;
  std::string RefreshToken;
  std::string UAAAccessToken;
  std::string UAARefreshToken;
  std::string TokenType;

  // Ties the JSON member names to the struct's fields for decoding. A member of the wrong type,
  // such as a numeric access_token, makes the whole request fail.
  static constexpr auto Fields() {
    using common::Key;
    using R = TokenResponse;
    return std::tuple{Key("access_token", &R::AccessToken), Key("refresh_token", &R::RefreshToken),
                      Key("uaa_token", &R::UAAAccessToken),
                      Key("uaa_refresh_token", &R::UAARefreshToken),
                      Key("token_type", &R::TokenType)};
  }

  // The answer has a single token_type, which both this pair and the UAA pair take over.
  Token IAMToken() const { return {AccessToken, RefreshToken, TokenType}; }
  Token UAAToken() const { return {UAAAccessToken, UAARefreshToken, TokenType}; }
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

  // Details win when present; with empty details and the message "Token expired", the result is
  // "Token expired".
  const std::string& DetailsOrMessage() const {
    return ErrorDetails.empty() ? ErrorMessage : ErrorDetails;
  }
  // SendRequest is a template that calls Code() and Description() on its error record, so these
  // two names must stay as they are.
  const std::string& Code() const { return ErrorCode; }
  const std::string& Description() const { return DetailsOrMessage(); }
};

class RestIAMAuthRepository : public IAMAuthRepository {
 public:
  RestIAMAuthRepository(IAMConfig config, common::rest::Client client)
      : config_(std::move(config)), client_(std::move(client)) {}

  common::Result<Token> AuthenticateAPIKey(const std::string& api_key) override {
    return IAMOnly({.grant_type = kAPIKeyGrant, .data = {{"apikey", api_key}}});
  }

  common::Result<Token> AuthenticatePassword(const std::string& username,
                                             const std::string& password) override {
    return IAMOnly(
        {.grant_type = kPasswordGrant, .data = {{"username", username}, {"password", password}}});
  }

  common::Result<Token> AuthenticateSSO(const std::string& passcode) override {
    return IAMOnly({.grant_type = kPasscodeGrant, .data = {{"passcode", passcode}}});
  }

  common::Result<Token> GetUAAToken(const std::string& iam_access_token) override {
    // The IAM flag has to be switched off here, as it is on by default; response_type is then just
    // "uaa", and only the UAA pair is read.
    auto r = GetToken({.iam_token_required = false,
                       .uaa_token_required = true,
                       .grant_type = kDeriveGrant,
                       .data = {{"access_token", iam_access_token}}});
    if (r.Err) return {{}, r.Err};
    return {r.Value.UAAToken(), {}};
  }

  common::Result<Token> RefreshToken(const std::string& refresh_token) override {
    return IAMOnly({.grant_type = kRefreshGrant, .data = {{"refresh_token", refresh_token}}});
  }

  common::Result<Token> RefreshTokenToLinkAccounts(const std::string& refresh_token,
                                                   const config::AccountsInfo& accounts) override {
    return IAMOnly({.grant_type = kRefreshGrant, .data = LinkData(refresh_token, accounts)});
  }

  common::Result<IAMAndUAATokens> RefreshTokenToLinkAccountsAndGetUAAToken(
      const std::string& refresh_token, const config::AccountsInfo& accounts) override {
    // The IAM flag keeps its default of true, so a single refresh asks for both tokens.
    auto r = GetToken({.uaa_token_required = true,
                       .grant_type = kRefreshGrant,
                       .data = LinkData(refresh_token, accounts)});
    if (r.Err) return {{}, r.Err};
    return {{r.Value.IAMToken(), r.Value.UAAToken()}, {}};
  }

 private:
  static std::map<std::string, std::string> LinkData(const std::string& refresh_token,
                                                     const config::AccountsInfo& accounts) {
    // These names are the form fields as sent; both linking calls share them, so they differ only
    // in the tokens asked for.
    return {{"refresh_token", refresh_token},
            {"bss_account", accounts.AccountID},
            {"ims_account", accounts.IMSAccountID}};
  }

  common::Result<Token> IAMOnly(const TokenRequest& req) {
    auto r = GetToken(req);
    if (r.Err) return {{}, r.Err};
    return {r.Value.IAMToken(), {}};
  }

  common::Result<TokenResponse> GetToken(const TokenRequest& req) {
    auto r = common::rest::PostRequest(config_.TokenEndpoint);
    // The client settings are looked up for every request, not stored at construction, so a
    // changed environment variable counts from the next call on.
    r.Set("Authorization", common::rest::BasicAuthorization(IAMClientID(), IAMClientSecret()));
    std::string response_type;
    if (req.iam_token_required) response_type = "cloud_iam";
    // The comma is added only after an earlier entry: both flags give "cloud_iam,uaa", the UAA
    // flag alone gives "uaa".
    if (req.uaa_token_required) response_type += response_type.empty() ? "uaa" : ",uaa";
    r.Field("response_type", response_type);
    if (req.uaa_token_required) {
      r.Field("uaa_client_id", "cf");
      r.Field("uaa_client_secret", "");
    }
    r.Field("grant_type", req.grant_type);
    for (const auto& [key, value] : req.data) r.Field(key, value);

    common::Result<TokenResponse> out;
    out.Err =
        SendRequest<IAMError>(client_, r, common::rest::Target::JSON(out.Value), kInvalidTokenCode);
    // The answer is decoded straight into out.Value, so a failure part-way could leave some fields
    // filled. Clearing them keeps the promise that a failed call returns empty tokens.
    if (out.Err) out.Value = {};
    return out;
  }

  IAMConfig config_;
  common::rest::Client client_;
};

}  // namespace

std::unique_ptr<IAMAuthRepository> NewIAMAuthRepository(IAMConfig config,
                                                        common::rest::Client client) {
  return std::make_unique<RestIAMAuthRepository>(std::move(config), std::move(client));
}

}  // namespace auth
